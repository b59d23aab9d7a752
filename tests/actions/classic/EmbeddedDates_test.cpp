// The embedded-date actions on real files made by ImageMagick, heif-enc, ffmpeg and exiftool: what each
// destination and source mode writes (read back with exiftool), that nothing else of the file changes,
// the adjusters' calendar arithmetic, the copy chains, and the faults: modes out of range, missing
// source dates, dates a field cannot hold, failed writes, and a writer killed during a run.

#include "ClassicTestSupport.h"
#include "support/FileDatesOnDisk.h"
#include "support/MediaFixtures.h"

#include "actions/classic/AdjustDateActions.h"
#include "actions/classic/ChangeContentDateAction.h"
#include "actions/classic/CopyDateActions.h"
#include "actions/classic/EmbeddedDatePicker.h"
#include "bricks/controls/ChoiceControls.h"
#include "core/actions/EmbeddedDateModes.h"
#include "core/actions/ErrorMessageHelper.h"
#include "core/model/DataModel.h"
#include "bricks/variables/UserDefaultsVariable.h"
#include "core/model/FileList.h"
#include "core/preview/PreviewValues.h"
#include "core/processing/ProcessingLoop.h"
#include "metadata/attributes/CustomFileManager.h"
#include "metadata/writers/ExifToolManager.h"
#include "platform/FilePath.h"
#include "platform/files/AttributeSnapshot.h"
#include "platform/files/FileAttributes.h"
#include "platform/layout/AutoLayout.h"
#include "platform/process/ScriptServer.h"
#include "shell/time/DateOperations.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedAlerts.h"
#include "support/TestSupport.h"
#include "support/UiTestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>

#include <limits>
#include <QVBoxLayout>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include <sys/xattr.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

const QString notApplicable = ErrorMessageHelper::DO_NOT_ASK_BECAUSE_IT_DOES_NOT_APPLY;

struct EmbeddedItemResult {
    QString token;
    QVariantMap output;
    bool failed() const { return output.contains(QStringLiteral("error title")); }
};

// One item of a run, every question answered "proceed", as the processing loop does; the store of
// embedded values is emptied first, as after every run.
EmbeddedItemResult runEmbeddedItem(Action &action, const QString &path)
{
    CustomFileManager::instance().invalidateCache();
    const QVariantMap input{{QString::fromLatin1(contextkeys::inputPath), path}};
    EmbeddedItemResult result;
    action.batchWillStart();
    result.token = action.prepareWithInputContext(input);
    if (result.token != notApplicable)
        action.executeWithInputContext(input, result.output);
    CustomFileManager::instance().invalidateCache();
    return result;
}

// The Mac attributes (creation date, label), a user attribute and an access list: what a rewrite must keep.
void dressUpForRewrite(const QString &path)
{
    const QByteArray name = nativePath(path);
    ASSERT_EQ(0, ::setxattr(name.constData(), "user.xdg.origin.url", "https://example.org/a", 21, 0));
    MacAttributeChanges changes;
    changes.creationDate = Date::fromUnixSeconds(1100000000);
    changes.label = 3;
    QString error;
    ASSERT_TRUE(FileAttributes::apply(path, changes, &error)) << error.toStdString();
    ASSERT_TRUE(runWithBytes({"setfacl", "-m", "u:4321:rw", "--", name}));
}

// Everything a rewrite must keep; the access date is left out, since reading the file moves it.
void expectAttributesKept(const std::optional<AttributeSnapshot> &before, const QString &path)
{
    ASSERT_TRUE(before);
    std::optional<AttributeSnapshot> after = AttributeSnapshot::take(path);
    ASSERT_TRUE(after);
    after->accessTime = before->accessTime;
    EXPECT_EQ(before->extendedAttributes, after->extendedAttributes);
    EXPECT_EQ(before->accessAcl, after->accessAcl);
    EXPECT_EQ(before->mode, after->mode);
    EXPECT_EQ(before->ownerId, after->ownerId);
    EXPECT_EQ(before->modificationTime.seconds, after->modificationTime.seconds);
    EXPECT_EQ(before->modificationTime.nanoseconds, after->modificationTime.nanoseconds);
    EXPECT_EQ(*before, *after);
}

// exiftool's tags that differ between two readings, with their new values. Where the media data lies in
// a movie is no tag of its own: it moves when the metadata before it grows.
QMap<QString, QString> changedExiftoolTags(const QMap<QString, QString> &before, const QMap<QString, QString> &after)
{
    QMap<QString, QString> changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (before.value(it.key()) != it.value() && !it.key().endsWith(QLatin1String("MediaDataOffset")))
            changed.insert(it.key(), it.value());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key()))
            changed.insert(it.key(), QStringLiteral("<removed>"));
    return changed;
}

QString describeTags(const QMap<QString, QString> &tags)
{
    QStringList lines;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it)
        lines << it.key() + QStringLiteral(" = ") + it.value();
    return lines.join(QLatin1Char('\n'));
}

bool setTagsWithExiftool(const QString &path, const QStringList &assignments)
{
    return runWithBytes(QList<QByteArray>{"exiftool", "-q", "-m", "-overwrite_original"}
                        + [&] {
                              QList<QByteArray> list;
                              for (const QString &a : assignments)
                                  list << a.toUtf8();
                              return list;
                          }()
                        + QList<QByteArray>{nativePath(path)})
        .has_value();
}

void setEnteredEmbedded(ChangeContentDateAction &action, bool changeDate, bool changeTime, qint64 imageMode, qint64 movieMode)
{
    using A = ChangeCreationDateAction;
    action.setParameterList({{A::yearKey, qint64(2021)}, {A::monthKey, qint64(3)}, {A::dayKey, qint64(5)},
                             {A::hourKey, qint64(14)}, {A::minuteKey, qint64(5)}, {A::secondKey, qint64(9)},
                             {A::changeDateKey, changeDate}, {A::changeTimeKey, changeTime},
                             {QStringLiteral("whichTimeStamp"), imageMode},
                             {QStringLiteral("whichTimeStampForMovies"), movieMode}});
}

} // namespace

namespace {
// What a failing row of the stored numbers' tables says: a new mode is one more row.
constexpr const char *wholeTable = "; each table lists every stored number and the first past them: a new mode "
                                   "gets its row, and the first past them moves";
} // namespace

TEST(EmbeddedDateModes, StoredNumbersAndWhatEachModeWrites)
{
    using F = ExifToolWriteFlag;
    EXPECT_EQ(ImageDestinationDateMode::setDTDigitized, imageDestinationDateModeMigrating(4));
    EXPECT_EQ(ImageDestinationDateMode::setDTOriginal, imageDestinationDateModeMigrating(7));
    EXPECT_EQ(ImageDestinationDateMode::setDTOriginal, imageDestinationDateModeMigrating(-1));
    EXPECT_EQ(ImageSourceDateMode::useDTDigitizedOnly, imageSourceDateModeMigrating(5));
    EXPECT_EQ(ImageSourceDateMode::useDTOriginalIfNotAvailableUseDTDigitized, imageSourceDateModeMigrating(9));
    EXPECT_FALSE(movieDestinationDateMode(10));

    const std::vector<std::pair<qint64, std::vector<F>>> movies{
        {0, {F::contentCreationDate}},  {1, {F::dateTimeOriginal}}, {2, {F::dateTimeDigitized}},
        {3, {F::contentCreationDate, F::dateTimeOriginal}}, {4, {}}, {5, {F::mediaCreateDate}},
        {6, {F::contentCreationDate, F::mediaCreateDate}}, {7, {F::quickTimeCreateDate}},
        {8, {F::bruteForceQuickTime}}, {9, {F::quickTimeCreationDate}}, {10, {}}, {-1, {}}};
    for (const auto &[raw, flags] : movies)
        EXPECT_EQ(flags, movieDestinationWrites(raw)) << "the stored number " << raw << wholeTable;
    const std::vector<std::pair<qint64, std::vector<F>>> images{
        {0, {F::dateTimeOriginal}}, {1, {F::dateTimeDigitized}}, {2, {F::dateTimeOriginal, F::dateTimeDigitized}},
        {3, {}}, {4, {F::dateTimeDigitized}}, {5, {}}};
    for (const auto &[raw, flags] : images)
        EXPECT_EQ(flags, imageDestinationWrites(raw)) << "the stored number " << raw << wholeTable;
}

// Stored source numbers of droplets and saved actions keep what they read, in the order they try it.
TEST(EmbeddedDateModes, WhatEachStoredSourceModeReads)
{
    using F = ExifToolWriteFlag;
    const F original = F::dateTimeOriginal, digitized = F::dateTimeDigitized, content = F::contentCreationDate;
    const std::vector<std::pair<qint64, std::vector<F>>> movies{
        {0, {content}}, {1, {content, original}}, {2, {content, original, digitized}},
        {3, {content, digitized, original}}, {4, {original}}, {5, {digitized}}, {6, {}},
        {7, {F::mediaCreateDate}}, {8, {content, F::mediaCreateDate}}, {9, {F::quickTimeCreateDate}},
        {10, {}}, {-1, {}}};
    for (const auto &[raw, flags] : movies)
        EXPECT_EQ(flags, movieSourceReads(raw)) << "the stored number " << raw << wholeTable;
    const std::vector<std::pair<qint64, std::vector<F>>> images{
        {0, {original, digitized}}, {1, {digitized, original}}, {2, {original}}, {3, {digitized}},
        {4, {}}, {5, {digitized}}, {6, {}}, {-1, {}}};
    for (const auto &[raw, flags] : images)
        EXPECT_EQ(flags, imageSourceReads(raw)) << "the stored number " << raw << wholeTable;
}

// Every field a stored mode reads or writes has its row in the fields' table, whatever modes and fields are
// added: a mode offering a field without one would stop the program at its first use.
TEST(EmbeddedDateModes, EveryFieldAModeReadsOrWritesHasItsRow)
{
    const struct {
        const char *mode;
        std::function<std::vector<ExifToolWriteFlag>(std::int64_t)> fields;
    } kinds[] = {{"image source", imageSourceReads},
                 {"movie source", movieSourceReads},
                 {"image destination", imageDestinationWrites},
                 {"movie destination", movieDestinationWrites}};
    int used = 0;
    for (const auto &kind : kinds)
        for (std::int64_t raw = 0; raw < 64; ++raw)
            for (const ExifToolWriteFlag flag : kind.fields(raw)) {
                ++used;
                EXPECT_LT(std::size_t(flag), embeddedDateFields().size())
                    << "the " << kind.mode << " mode " << raw << " uses the field " << int(flag)
                    << " of ExifToolWriteFlag, which has no row in src/metadata/dates/EmbeddedDateField.cpp";
            }
    EXPECT_GT(used, 0);
}

TEST(EmbeddedDatePicker, ShowsAndReportsEveryStoredModeAndFallsBackOutOfRange)
{
    std::vector<qint64> images, movies;
    EmbeddedDatePicker::Client client{[&](qint64 raw) { images.push_back(raw); },
                                      [&](qint64 raw) { movies.push_back(raw); }};
    EmbeddedDatePicker source(EmbeddedDatePicker::Kind::source, 8, client);
    source.view();
    source.setImageMode(5);
    EXPECT_EQ(QStringLiteral("Use only DateTimeDigitized"), source.imagePopUp()->currentText());
    source.setImageMode(9);
    EXPECT_EQ(0, source.imagePopUp()->currentIndex());
    // A movie number the menus do not have shows the action's default instead of stopping the program.
    source.setMovieMode(42);
    EXPECT_EQ(QStringLiteral("Use Content Creation Date, then Media Create Date (default)"),
              source.moviePopUp()->currentText());
    EXPECT_EQ((std::vector<qint64>{3, 0}), images);
    EXPECT_EQ((std::vector<qint64>{8}), movies);

    images.clear();
    movies.clear();
    EmbeddedDatePicker destination(EmbeddedDatePicker::Kind::destination, 6, client);
    destination.view();
    destination.setImageMode(4);
    destination.setImageMode(1);
    EXPECT_EQ(QStringLiteral("Set DateTimeDigitized (for scanners)"), destination.imagePopUp()->currentText());
    EXPECT_EQ((std::vector<qint64>{1, 1}), images) << "every store is reported, also the same value";
    PopUpButtonBrick *moviePopUp = destination.moviePopUp();
    const int bruteForce = moviePopUp->findText(QStringLiteral("Use Apple Photos Brute Force Mode"));
    ASSERT_GE(bruteForce, 0);
    moviePopUp->item(bruteForce)->trigger();
    EXPECT_EQ((std::vector<qint64>{8}), movies);
}

TEST(ChangeContentDateAction, TheLinksNarrowTheDestinationsAndThePickerFollows)
{
    ChangeContentDateAction action;
    action.parameterView();
    action.activate(nullptr);
    action.switchToDateTimeDigitizedOnly();
    EXPECT_EQ(1, action.getParamInt(QStringLiteral("whichTimeStamp"), -1));
    EXPECT_EQ(2, action.getParamInt(QStringLiteral("whichTimeStampForMovies"), -1));
    action.switchToQuickTimeCreateDateOnly();
    EXPECT_EQ(7, action.getParamInt(QStringLiteral("whichTimeStampForMovies"), -1));
    EXPECT_EQ(QStringLiteral("Set QuickTime Create Date"), action.destinationPicker().moviePopUp()->currentText());
}

// For each file kind and destination mode, the dates exiftool reads after the write are the entered one,
// in exactly the tags the mode names, and nothing else of the file changed.
TEST(ChangeContentDateAction, WritesExactlyTheSelectedDatesOfEveryKindAndKeepsEverythingElse)
{
    const QString entered = QStringLiteral("2021:03:05 14:05:09");
    struct Row {
        const char *fixture;
        qint64 imageMode;
        qint64 movieMode;
        QStringList tags; // the tags that change, each to the entered date
    };
    const std::vector<Row> rows{
        {"photo.jpg", 0, 6, {"ExifIFD:DateTimeOriginal"}},
        {"photo.jpg", 1, 6, {"ExifIFD:CreateDate"}},
        {"photo.jpg", 2, 6, {"ExifIFD:DateTimeOriginal", "ExifIFD:CreateDate"}},
        {"photo.jpg", 3, 6, {}},
        {"photo.tif", 2, 6, {"ExifIFD:DateTimeOriginal", "ExifIFD:CreateDate"}},
        {"photo.png", 0, 6, {"ExifIFD:DateTimeOriginal"}},
        {"photo.heic", 1, 6, {"ExifIFD:CreateDate"}},
        {"movie.mp4", 0, 6, {"ItemList:ContentCreateDate", "Track1:MediaCreateDate", "Track2:MediaCreateDate"}},
        {"movie.mov", 0, 9, {"Keys:CreationDate"}},
        {"movie.mov", 0, 7, {"QuickTime:CreateDate"}},
        {"movie.mp4", 0, 1, {"UserData:DateTimeOriginal", "XMP-exif:DateTimeOriginal"}},
        {"movie.mp4", 0, 4, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(QStringLiteral("%1 image %2 movie %3").arg(row.fixture).arg(row.imageMode).arg(row.movieMode).toStdString());
        TempDir dir;
        const QString path = copyFixture(QString::fromLatin1(row.fixture), dir);
        ASSERT_FALSE(path.isEmpty());
        dressUpForRewrite(path);
        const std::optional<AttributeSnapshot> attributesBefore = AttributeSnapshot::take(path);
        ASSERT_TRUE(attributesBefore);
        const QMap<QString, QString> before = exiftoolTags(path);

        ChangeContentDateAction action;
        setEnteredEmbedded(action, true, true, row.imageMode, row.movieMode);
        const EmbeddedItemResult result = runEmbeddedItem(action, path);
        EXPECT_EQ(proceed, result.token);
        EXPECT_FALSE(result.failed()) << result.output.value(QStringLiteral("error message")).toString().toStdString();

        const QMap<QString, QString> changed = changedExiftoolTags(before, exiftoolTags(path));
        QStringList changedKeys = changed.keys();
        QStringList expectedKeys = row.tags;
        changedKeys.sort();
        expectedKeys.sort();
        EXPECT_EQ(expectedKeys, changedKeys) << describeTags(changed).toStdString();
        for (const QString &tag : row.tags)
            EXPECT_TRUE(changed.value(tag).startsWith(entered)) << tag.toStdString() << " = " << changed.value(tag).toStdString();
        expectAttributesKept(attributesBefore, path);
    }
}

// "EXIF date" writes a movie's content creation date and its media dates, one rewrite each. On a movie whose
// movie box runs "to the end of the file", ExifTool's rewrite would leave a movie without streams: the
// item fails and the movie stays byte for byte as it was, not half-written.
TEST(ChangeContentDateAction, AMovieItsRewriteWouldBreakFailsAndStaysAsItWas)
{
    TempDir dir;
    const QString path = makeMovieWithAnOpenEndedMovieBox(dir);
    ASSERT_FALSE(path.isEmpty());
    const QByteArray bytes = fileBytes(path);

    ChangeContentDateAction action;
    setEnteredEmbedded(action, true, true, 0, 6);
    const EmbeddedItemResult result = runEmbeddedItem(action, path);
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(path, result.output.value(QStringLiteral("error path")).toString());
    EXPECT_EQ(bytes, fileBytes(path));
    EXPECT_EQ(QStringList{QStringLiteral("movie.mp4")},
              QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// With every movie date chosen, "EXIF date" rewrites a movie once for its content creation date and once
// for its media dates. A movie whose media header is damaged takes the first and fails the second: the item
// fails, and the movie is as it was before the first rewrite (bytes, attributes, creation date), so that
// the error saying its embedded dates could not be changed is true.
TEST(ChangeContentDateAction, AMovieWhoseSecondRewriteFailsIsPutBackAsItWas)
{
    TempDir dir;
    const QString path = makeMovieWithADamagedMediaHeader(dir);
    ASSERT_FALSE(path.isEmpty());
    dressUpForRewrite(path);
    const QByteArray bytes = fileBytes(path);
    const std::optional<AttributeSnapshot> before = AttributeSnapshot::take(path);

    ChangeContentDateAction action;
    setEnteredEmbedded(action, true, true, 0, 6);
    const EmbeddedItemResult result = runEmbeddedItem(action, path);
    EXPECT_EQ("Could not change the embedded timestamp(s) of file 'movie.mp4' at '" + dir.path() + "'.",
              result.output.value(QStringLiteral("error title")).toString());
    EXPECT_EQ(bytes, fileBytes(path));
    expectAttributesKept(before, path);
    EXPECT_EQ(QStringList{QStringLiteral("movie.mp4")},
              QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(ChangeContentDateAction, PartialChangesKeepEachDatesOwnPartAndSkipMissingDates)
{
    TempDir dir;
    const QString photo = copyFixture(QStringLiteral("photo.jpg"), dir);
    ASSERT_FALSE(photo.isEmpty());
    ChangeContentDateAction action;
    // Only the time: each date keeps its day (DateTimeOriginal 2001-02-03, CreateDate 2001-02-03).
    setEnteredEmbedded(action, false, true, 2, 6);
    ASSERT_FALSE(runEmbeddedItem(action, photo).failed());
    const QMap<QString, QString> tags = exiftoolTags(photo);
    EXPECT_EQ(QStringLiteral("2001:02:03 14:05:09"), tags.value(QStringLiteral("ExifIFD:DateTimeOriginal")));
    EXPECT_EQ(QStringLiteral("2001:02:03 14:05:09"), tags.value(QStringLiteral("ExifIFD:CreateDate")));

    // A movie without a media create date keeps having none when only the day changes.
    const QString movie = copyFixture(QStringLiteral("movie.mp4"), dir);
    ASSERT_FALSE(movie.isEmpty());
    const QMap<QString, QString> before = exiftoolTags(movie);
    setEnteredEmbedded(action, true, false, 0, 5);
    const EmbeddedItemResult skipped = runEmbeddedItem(action, movie);
    EXPECT_FALSE(skipped.failed());
    EXPECT_EQ(before, exiftoolTags(movie));

    // A folder is not for this action.
    ChangeContentDateAction folderAction;
    EXPECT_EQ(notApplicable, runEmbeddedItem(folderAction, dir.path()).token);
    QVariantMap row;
    folderAction.addPreviewDataFor(dir.path(), row);
    EXPECT_EQ(QStringLiteral("no"), row.value(QStringLiteral("supported")).toString());
}

// The questions concern the embedded dates written: a time that puts an item's date in the future is asked
// about (and, answered "Change Both Dates to Now", becomes now); an entered day that names no day fails the
// item.
TEST(ChangeContentDateAction, AsksAboutNewEmbeddedDatesInTheFutureAndRefusesImpossibleDates)
{
    TempDir dir;
    const QString photo = copyFixture(QStringLiteral("photo.jpg"), dir);
    ASSERT_FALSE(photo.isEmpty());
    const DateComponentsSix today = splitIntoComponents(Date::now().addingTimeInterval(86400 * 2));
    ASSERT_TRUE(setTagsWithExiftool(photo, {QStringLiteral("-ExifIFD:DateTimeOriginal=%1:%2:%3 00:00:00")
                                     .arg(today.year).arg(today.month, 2, 10, QLatin1Char('0'))
                                     .arg(today.day, 2, 10, QLatin1Char('0'))}));
    ChangeContentDateAction action;
    setEnteredEmbedded(action, false, true, 0, 6);
    action.setValue(qint64(0), QStringLiteral("automaticResolution"));
    EXPECT_EQ(crFuture, runEmbeddedItem(action, photo).token);

    action.setParameterList({{QStringLiteral("changeDate"), true}, {QStringLiteral("month"), qint64(13)},
                             {QStringLiteral("day"), qint64(40)}});
    const QByteArray bytes = fileBytes(photo);
    const EmbeddedItemResult impossible = runEmbeddedItem(action, photo);
    EXPECT_TRUE(impossible.failed());
    EXPECT_EQ(bytes, fileBytes(photo));
}

// An old scan dated 1965, or a date ahead of now, does not stop "EXIF date" before the run: the run warns
// about 1965 once and asks about each date in the future (above). Nothing to change: nothing to run.
TEST(ChangeContentDateAction, TheEnteredDateIsNoReasonToRefuseTheRun)
{
    ScriptedAlerts alerts;
    UserDefaultsVariable<qint64> &before1972Mode = DataModel::shared().ninteenSeventyTwoMode();
    const qint64 savedMode = before1972Mode.value();
    before1972Mode.setValue(1);
    const DateComponentsSix ahead = splitIntoComponents(Date::now().addingTimeInterval(86400 * 3));
    struct Row {
        DateComponentsSix entered;
        bool changeDate, changeTime, proceeds;
    };
    const Row rows[] = {{{1965, 5, 6, 7, 8, 9}, true, true, true},
                        {ahead, true, true, true},
                        {ahead, true, false, true},
                        {{1965, 5, 6, 7, 8, 9}, false, false, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.entered.year);
        ChangeContentDateAction action;
        action.setParameterList({{QStringLiteral("year"), qint64(row.entered.year)},
                                 {QStringLiteral("month"), qint64(row.entered.month)},
                                 {QStringLiteral("day"), qint64(row.entered.day)},
                                 {QStringLiteral("hour"), qint64(row.entered.hour)},
                                 {QStringLiteral("minute"), qint64(row.entered.minute)},
                                 {QStringLiteral("second"), qint64(row.entered.second)},
                                 {QStringLiteral("changeDate"), row.changeDate},
                                 {QStringLiteral("changeTime"), row.changeTime}});
        EXPECT_EQ(row.proceeds, action.shouldApplyCurrentSettingsProceedGivenInputControls());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts.count(), 0) << alerts.titles().join(QLatin1String(" | ")).toStdString();
    before1972Mode.setValue(savedMode);
}

TEST(AdjustContentDateAction, ShiftsEachDateFromItsOwnValueInTheCalendar)
{
    struct Row {
        const char *name;
        const char *start;
        int operation;
        const char *amountKey;
        const char *expected;
    };
    const std::vector<Row> rows{
        {"plus one hour", "2001:02:03 04:05:06", 0, "hours", "2001:02:03 05:05:06"},
        {"minus one month on 31 March", "2021:03:31 10:00:00", 1, "months", "2021:02:28 10:00:00"},
        {"plus one year on 29 February", "2020:02:29 10:00:00", 0, "years", "2021:02:28 10:00:00"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const QString path = copyFixture(QStringLiteral("photo.jpg"), dir);
        ASSERT_FALSE(path.isEmpty());
        ASSERT_TRUE(setTagsWithExiftool(path, {QStringLiteral("-ExifIFD:DateTimeOriginal=") + QString::fromLatin1(row.start)}));
        dressUpForRewrite(path);
        const std::optional<AttributeSnapshot> attributesBefore = AttributeSnapshot::take(path);
        AdjustContentDateAction action;
        action.setParameterList({{QStringLiteral("operation"), qint64(row.operation)},
                                 {QString::fromLatin1(row.amountKey), qint64(1)},
                                 {QStringLiteral("whichTimeStamp"), qint64(2)}});
        const EmbeddedItemResult result = runEmbeddedItem(action, path);
        EXPECT_EQ(proceed, result.token);
        EXPECT_FALSE(result.failed());
        const QMap<QString, QString> tags = exiftoolTags(path);
        EXPECT_EQ(QString::fromLatin1(row.expected), tags.value(QStringLiteral("ExifIFD:DateTimeOriginal")));
        expectAttributesKept(attributesBefore, path);
    }

    // A movie in mode 6 gets its content creation date moved; it has no media create date to move.
    TempDir dir;
    const QString movie = copyFixture(QStringLiteral("movie.mp4"), dir);
    ASSERT_FALSE(movie.isEmpty());
    const QMap<QString, QString> before = exiftoolTags(movie);
    AdjustContentDateAction action;
    action.setParameterList({{QStringLiteral("days"), qint64(1)}});
    EXPECT_FALSE(runEmbeddedItem(action, movie).failed());
    const QMap<QString, QString> changed = changedExiftoolTags(before, exiftoolTags(movie));
    EXPECT_EQ(QStringList{QStringLiteral("ItemList:ContentCreateDate")}, changed.keys()) << describeTags(changed).toStdString();
    EXPECT_TRUE(changed.value(QStringLiteral("ItemList:ContentCreateDate")).startsWith(QStringLiteral("2001:02:04 04:05:06")));

    // A folder is ignored by the embedded adjuster; the combined one still moves its creation date.
    EXPECT_EQ(notApplicable, runEmbeddedItem(action, dir.path()).token);
}

TEST(AdjustContentDateAction, ADateTheFieldCannotHoldIsRefusedBeforeWriting)
{
    TempDir dir;
    const QString movie = copyFixture(QStringLiteral("movie.mov"), dir);
    ASSERT_FALSE(movie.isEmpty());
    ASSERT_TRUE(setTagsWithExiftool(movie, {QStringLiteral("-QuickTime:CreateDate=1905:06:01 00:00:00")}));
    const QByteArray bytes = fileBytes(movie);
    AdjustContentDateAction action;
    // QuickTime's header counts from 1904: two years earlier is before its first second.
    action.setParameterList({{QStringLiteral("operation"), qint64(1)}, {QStringLiteral("years"), qint64(2)},
                             {QStringLiteral("whichTimeStampForMovies"), qint64(7)}});
    const EmbeddedItemResult result = runEmbeddedItem(action, movie);
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(bytes, fileBytes(movie));
    EXPECT_FALSE(embeddedDateFits(ExifToolWriteFlag::mediaCreateDate, *date(2041, 1, 1, 0, 0, 0)));
    EXPECT_TRUE(embeddedDateFits(ExifToolWriteFlag::contentCreationDate, *date(2041, 1, 1, 0, 0, 0)));
}

TEST(AdjustFileDateActions, TheCombinedAdjusterMovesTheCreationDateInTheCalendar)
{
    TempDir dir;
    const Date creation = *date(2020, 3, 31, 10, 0, 0);
    const Date modification = *date(2020, 6, 1, 10, 0, 0);
    const QString path =
        makeDatedFile(dir, QStringLiteral("item.txt"), creation, std::int64_t(modification.unixSeconds()));

    AdjustCreationDateAndContentDateAction both;
    both.setParameterList({{QStringLiteral("operation"), qint64(1)}, {QStringLiteral("months"), qint64(1)}});
    const EmbeddedItemResult moved = runEmbeddedItem(both, path);
    EXPECT_FALSE(moved.failed());
    const std::optional<FileAttributeSet> after = FileAttributes::read(path);
    ASSERT_TRUE(after);
    EXPECT_EQ(*date(2020, 2, 29, 10, 0, 0), after->creationDateValue());
    EXPECT_EQ(modification, after->modificationDateValue());
}

// An amount the calendar cannot apply (300000000 years) fails the item by name in every adjuster, added or
// subtracted, and leaves every date of the file as it was: its file dates on disk and its embedded dates.
// Never the first second of 1970 in their place.
TEST(AdjustFileDateActions, AnAmountBeyondTheCalendarLeavesEveryDateAndNamesTheItem)
{
    const std::vector<std::function<std::unique_ptr<BaseAction>()>> makers{
        [] { return std::make_unique<AdjustCreationDateAction>(); },
        [] { return std::make_unique<AdjustModificationDateAction>(); },
        [] { return std::make_unique<AdjustCreationDateAndModificationDateAction>(); },
        [] { return std::make_unique<AdjustContentDateAction>(); },
        [] { return std::make_unique<AdjustCreationDateAndContentDateAction>(); },
    };
    const Date creation = *date(2022, 3, 4, 5, 6, 7);
    const std::int64_t modification = std::int64_t(date(2022, 6, 7, 8, 9, 10)->unixSeconds());
    for (const auto &make : makers) {
        for (const qint64 operation : {qint64(0), qint64(1)}) {
            std::unique_ptr<BaseAction> action = make();
            SCOPED_TRACE(action->actionName().toStdString() + (operation == 1 ? ", subtracted" : ", added"));
            TempDir dir;
            const QString path = copyFixture(QStringLiteral("photo.jpg"), dir);
            ASSERT_FALSE(path.isEmpty());
            ASSERT_TRUE(setTagsWithExiftool(path, {QStringLiteral("-ExifIFD:DateTimeOriginal=2022:01:02 03:04:05"),
                                                   QStringLiteral("-ExifIFD:CreateDate=2022:01:02 03:04:05")}));
            ASSERT_TRUE(FileAttributes::setCreationDate(path, creation));
            ASSERT_TRUE(setModificationTime(path, modification, 250));
            const QByteArray bytes = fileBytes(path);
            const QMap<QString, QString> tagsBefore = exiftoolTags(path);

            action->setParameterList({{QStringLiteral("operation"), operation},
                                      {QStringLiteral("years"), qint64(300000000)},
                                      {QStringLiteral("automaticResolution"), qint64(1)}});
            const EmbeddedItemResult result = runEmbeddedItem(*action, path);
            ASSERT_TRUE(result.failed());
            EXPECT_EQ(path, result.output.value(QStringLiteral("error path")).toString());
            EXPECT_TRUE(result.output.value(QStringLiteral("error title")).toString().contains(QLatin1String("'photo.jpg'")));
            EXPECT_TRUE(result.output.value(QStringLiteral("error message")).toString().contains(QLatin1String("calendar")))
                << result.output.value(QStringLiteral("error message")).toString().toStdString();

            EXPECT_EQ(bytes, fileBytes(path));
            EXPECT_EQ(tagsBefore, exiftoolTags(path));
            const BlobCreationDate blob = blobCreationDate(path);
            EXPECT_TRUE(blob.blobPresent && !blob.notSet);
            EXPECT_EQ(std::int64_t(creation.unixSeconds()), blob.unixSeconds);
            const std::optional<ModificationTime> time = statxModificationTime(path);
            ASSERT_TRUE(time);
            EXPECT_EQ(modification, time->seconds);
            EXPECT_EQ(250u, time->nanoseconds);
        }
    }
}

// An item whose creation date was removed has nothing to move from or copy: it is left as it was, and the
// error names the item and gives a reason that fits these actions (not a day or time left unchanged).
TEST(AdjustFileDateActions, AnItemWithoutTheDateToMoveOrCopyFailsWithAFittingReason)
{
    TempDir dir;
    const Date modification = *date(2020, 6, 1, 10, 0, 0);
    // The Mac zero date, which the "remove" actions write: no creation date.
    const QString path = makeDatedFile(dir, QStringLiteral("undated.txt"), Date::fromUnixSeconds(-2082844800.0),
                                       std::int64_t(modification.unixSeconds()));
    AdjustCreationDateAction adjust;
    adjust.setParameterList({{QStringLiteral("days"), qint64(1)}});
    CopyCreationDateToModificationDateAction copy;
    copy.setParameterList({{QStringLiteral("mode"), qint64(0)}});
    for (Action *action : std::initializer_list<Action *>{&adjust, &copy}) {
        const EmbeddedItemResult result = runEmbeddedItem(*action, path);
        ASSERT_TRUE(result.failed());
        EXPECT_EQ(path, result.output.value(QStringLiteral("error path")).toString());
        const QString message = result.output.value(QStringLiteral("error message")).toString();
        EXPECT_FALSE(message.contains(QLatin1String("Only the day or only the time"))) << message.toStdString();
        EXPECT_FALSE(FileAttributes::read(path)->creationDateValue());
        EXPECT_EQ(modification, FileAttributes::read(path)->modificationDateValue());
    }
}

// The adjuster of both dates still moves the modification date of an item whose creation date was removed
// (a date moved into the future becomes the present moment) and leaves it without a creation date.
TEST(AdjustFileDateActions, TheBothDatesAdjusterMovesTheModificationDateOfAnItemWithoutCreationDate)
{
    struct Case {
        qint64 operation;
        const char *amountKey;
        qint64 amount;
        std::optional<Date> expected; // none: moved into the future, so the present moment
    };
    const Case cases[] = {{0, "days", 1, date(2020, 4, 1, 10, 0, 0)},
                          {1, "months", 1, date(2020, 2, 29, 10, 0, 0)},
                          {0, "years", 30, std::nullopt}};
    TempDir dir;
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.amountKey) + (c.operation == 1 ? " subtracted" : " added"));
        const QString path = makeDatedFile(dir, QStringLiteral("undated%1.txt").arg(index++),
                                           Date::fromUnixSeconds(-2082844800.0),
                                           std::int64_t(date(2020, 3, 31, 10, 0, 0)->unixSeconds()));
        ASSERT_FALSE(FileAttributes::read(path)->creationDateValue());
        AdjustCreationDateAndModificationDateAction both;
        both.setParameterList({{QStringLiteral("operation"), c.operation},
                               {QString::fromLatin1(c.amountKey), c.amount},
                               {QStringLiteral("automaticResolution"), qint64(1)}});
        const EmbeddedItemResult result = runEmbeddedItem(both, path);
        EXPECT_FALSE(result.failed()) << result.output.value(QStringLiteral("error message")).toString().toStdString();
        EXPECT_EQ(QString::fromLatin1(ErrorMessageHelper::DO_NOT_ASK_AND_PROCEED), result.token);
        const std::optional<FileAttributeSet> after = FileAttributes::read(path);
        ASSERT_TRUE(after);
        EXPECT_FALSE(after->creationDateValue());
        if (c.expected)
            EXPECT_EQ(*c.expected, after->modificationDateValue());
        else
            EXPECT_TRUE(after->modificationDateValue() > *date(2020, 3, 31, 10, 0, 0)
                        && !(after->modificationDateValue() > Date::now()));
        // The preview shows what the item now has: still no creation date, the moved modification date.
        QVariantMap row;
        both.addPreviewDataFor(path, row);
        EXPECT_EQ(previewDateValue(std::nullopt), row.value(QStringLiteral("creation")));
        EXPECT_EQ(previewDateValue(after->modificationDateValue()), row.value(QStringLiteral("modification")));
    }
}

TEST(CopyContentDateToCreationDateAction, TakesTheFirstPresentDateOfTheChain)
{
    TempDir dir;
    const QString photo = copyFixture(QStringLiteral("photo.jpg"), dir);
    ASSERT_FALSE(photo.isEmpty());
    ASSERT_TRUE(setTagsWithExiftool(photo, {QStringLiteral("-ExifIFD:DateTimeOriginal=")}));
    CopyContentDateToCreationDateAction action;
    action.setValue(qint64(1), QStringLiteral("automaticResolution"));
    // Image mode 0: no DateTimeOriginal, so DateTimeDigitized (2001-02-03 04:05:07).
    EXPECT_FALSE(runEmbeddedItem(action, photo).failed());
    EXPECT_EQ(*date(2001, 2, 3, 4, 5, 7), FileAttributes::read(photo)->creationDateValue());
    action.setValue(qint64(2), QStringLiteral("whichTimeStamp"));
    EXPECT_EQ(notApplicable, runEmbeddedItem(action, photo).token);

    // Movie mode 8: no content creation date, so the media create date; with neither, ignored.
    const QString movie = copyFixture(QStringLiteral("movie.mp4"), dir);
    ASSERT_FALSE(movie.isEmpty());
    ASSERT_TRUE(setTagsWithExiftool(movie, {QStringLiteral("-ItemList:ContentCreateDate="),
                                QStringLiteral("-MediaCreateDate=2002:03:04 05:06:07")}));
    EXPECT_EQ(*date(2002, 3, 4, 5, 6, 7), CopyContentDateToCreationDateAction::sourceDate(movie, 0, 8));
    // Movie mode 0 reads the content creation date only: with none, nothing.
    EXPECT_FALSE(CopyContentDateToCreationDateAction::sourceDate(movie, 0, 0));
}

TEST(CopyContentDateToCreationDateAction, AsksOnlyWhenTheResultIsInconsistent)
{
    TempDir dir;
    const QString photo = copyFixture(QStringLiteral("photo.jpg"), dir);
    ASSERT_FALSE(photo.isEmpty());
    ASSERT_TRUE(FileAttributes::setModificationDate(photo, FileTime::fromDate(*date(2010, 1, 1, 0, 0, 0)), nullptr));
    CopyContentDateToCreationDateAction action;
    EXPECT_EQ(proceed, runEmbeddedItem(action, photo).token) << "2001 before the 2010 modification date";
    ASSERT_TRUE(FileAttributes::setModificationDate(photo, FileTime::fromDate(*date(2000, 1, 1, 0, 0, 0)), nullptr));
    EXPECT_EQ(inconsistent, runEmbeddedItem(action, photo).token);
    // Proceeding moves the modification date along.
    EXPECT_EQ(*date(2001, 2, 3, 4, 5, 6), FileAttributes::read(photo)->modificationDateValue());
}

// A camera whose clock ran ahead: its date never becomes a creation date in the future, nor drags the
// modification date there. Without automatic resolution the run asks first; either way now is written.
TEST(CopyContentDateToCreationDateAction, AnEmbeddedDateInTheFutureBecomesNow)
{
    TempDir dir;
    const QString photo = copyFixture(QStringLiteral("photo.jpg"), dir);
    ASSERT_FALSE(photo.isEmpty());
    const Date modified = *date(2010, 1, 1, 0, 0, 0);
    const QString ahead = Date::now().addingTimeInterval(3 * 365 * 86400.0).toQDateTime().toLocalTime().toString(
        QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    ASSERT_TRUE(setTagsWithExiftool(photo, {QStringLiteral("-ExifIFD:DateTimeOriginal=") + ahead}));
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic ? "resolved automatically" : "asked");
        ASSERT_TRUE(FileAttributes::setModificationDate(photo, FileTime::fromDate(modified), nullptr));
        CopyContentDateToCreationDateAction action;
        if (automatic)
            action.setValue(qint64(1), QStringLiteral("automaticResolution"));
        const Date before = Date::now();
        const EmbeddedItemResult result = runEmbeddedItem(action, photo);
        EXPECT_EQ(automatic ? proceed : crFuture, result.token);
        EXPECT_FALSE(result.failed());
        const std::optional<FileAttributeSet> after = FileAttributes::read(photo);
        ASSERT_TRUE(after && after->creationDateValue());
        EXPECT_GE(after->creationDateValue()->secondsSinceReferenceDate, std::floor(before.secondsSinceReferenceDate));
        EXPECT_LE(*after->creationDateValue(), Date::now());
        // The 2010 modification date moves to the new creation date: resolved automatically, and asked, when
        // the question is answered "Change Both Dates to Now" (the loop's "proceed").
        // (The creation date is kept in whole seconds.)
        EXPECT_EQ(std::floor(after->modificationDateValue().secondsSinceReferenceDate),
                  after->creationDateValue()->secondsSinceReferenceDate);
    }
}

// The preview shows the embedded date Apply copies with the chosen movie source: a phone's movie with only
// its QuickTime create date and its Keys creation date has no date in the default chain (content creation
// date, then media create date), so it is shown not applicable and Apply passes it over; with the QuickTime
// create date chosen, the date shown is the one written.
TEST(CopyContentDateToCreationDateAction, ThePreviewShowsTheDateTheChosenSourceCopies)
{
    TempDir dir;
    const QString movie = copyFixture(QStringLiteral("movie.mov"), dir);
    ASSERT_FALSE(movie.isEmpty());
    ASSERT_TRUE(setTagsWithExiftool(movie, {QStringLiteral("-ItemList:ContentCreateDate="), QStringLiteral("-MediaCreateDate="),
                                            QStringLiteral("-QuickTime:CreateDate=2003:04:05 06:07:08")}));
    struct Row {
        qint64 movieMode;
        std::optional<Date> copied; // none: not applicable, passed over
    };
    const Row rows[] = {{8, std::nullopt}, {9, date(2003, 4, 5, 6, 7, 8)}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.movieMode);
        CopyContentDateToCreationDateAction action;
        action.setParameterList({{QStringLiteral("whichTimeStampForMovies"), row.movieMode},
                                 {QStringLiteral("automaticResolution"), qint64(1)}});
        CustomFileManager::instance().invalidateCache();
        QVariantMap preview;
        action.addPreviewDataFor(movie, preview);
        const QVariant shown = preview.value(QStringLiteral("compositeContentCreationDate"));
        const EmbeddedItemResult result = runEmbeddedItem(action, movie);
        if (!row.copied) {
            EXPECT_EQ(shown.value<PreviewDisplayStringWrapper>(), PreviewDisplayStringWrapper::notApplicable());
            EXPECT_EQ(notApplicable, result.token);
            continue;
        }
        EXPECT_EQ(shown, previewDateValue(row.copied));
        EXPECT_FALSE(result.failed());
        EXPECT_EQ(row.copied, FileAttributes::read(movie)->creationDateValue());
    }
}

TEST(CopyDateActions, AModeOutOfRangeFailsTheItemAndFallsBackOnLoad)
{
    TempDir dir;
    const QString photo = copyFixture(QStringLiteral("photo.jpg"), dir);
    ASSERT_FALSE(photo.isEmpty());
    CopyModificationDateToCreationDateAction files;
    files.setParameterList({{QStringLiteral("mode"), qint64(7)}});
    EXPECT_EQ(0, files.getParamInt(QStringLiteral("mode"), -1));
    files.setValue(qint64(7), QStringLiteral("mode"));
    EXPECT_TRUE(runEmbeddedItem(files, photo).failed());

    CopyCreationDateToContentDateAction embedded;
    embedded.setParameterList({{QStringLiteral("mode"), qint64(3)}});
    EXPECT_EQ(0, embedded.getParamInt(QStringLiteral("mode"), -1));
    embedded.setValue(qint64(3), QStringLiteral("mode"));
    const QByteArray bytes = fileBytes(photo);
    EXPECT_TRUE(runEmbeddedItem(embedded, photo).failed());
    EXPECT_EQ(bytes, fileBytes(photo));
}

TEST(CopyCreationDateToContentDateAction, WritesTheCreationDateIntoTheSelectedDates)
{
    TempDir dir;
    const QString movie = copyFixture(QStringLiteral("movie.mp4"), dir);
    ASSERT_FALSE(movie.isEmpty());
    ASSERT_TRUE(setTagsWithExiftool(movie, {QStringLiteral("-ItemList:ContentCreateDate=")}));
    MacAttributeChanges changes;
    changes.creationDate = *date(2015, 7, 8, 9, 10, 11);
    ASSERT_TRUE(FileAttributes::apply(movie, changes, nullptr));
    CopyCreationDateToContentDateAction action;
    action.setValue(qint64(0), QStringLiteral("whichTimeStampForMovies"));
    // The time only: a movie without a content creation date keeps having none.
    action.setValue(qint64(2), QStringLiteral("mode"));
    const QMap<QString, QString> before = exiftoolTags(movie);
    EXPECT_FALSE(runEmbeddedItem(action, movie).failed());
    EXPECT_EQ(before, exiftoolTags(movie));
    // The whole date is written even where there was none.
    action.setValue(qint64(0), QStringLiteral("mode"));
    EXPECT_FALSE(runEmbeddedItem(action, movie).failed());
    EXPECT_TRUE(exiftoolTags(movie).value(QStringLiteral("ItemList:ContentCreateDate")).startsWith(QStringLiteral("2015:07:08 09:10:11")));

    // Without a creation date there is nothing to copy: the item fails and the file stays as it was.
    const QString bare = copyFixture(QStringLiteral("photo.jpg"), dir);
    ASSERT_FALSE(bare.isEmpty());
    if (!FileAttributes::read(bare)->creationDateValue()) {
        const QByteArray bytes = fileBytes(bare);
        EXPECT_TRUE(runEmbeddedItem(action, bare).failed());
        EXPECT_EQ(bytes, fileBytes(bare));
    }
}

// A run through the processing loop on a worker thread, as Apply makes it, with `writers` writers; the
// main thread shows the loop's alerts, answered by `alerts`. What the run asked and showed, in order.
struct LoopRun {
    ProcessingTotals totals;
    QStringList progress;
    QStringList alertTitles;
};

struct LoopProgress : ProcessingProgress {
    void setCurrentlyProcessing(const QString &path, qint64 count) override
    {
        events << QStringLiteral("%1 %2").arg(count).arg(path.section(QLatin1Char('/'), -1));
    }
    void setFinishedState() override { events << QStringLiteral("finished"); }
    void setStoppedState() override { events << QStringLiteral("stopped"); }
    void displaySummary(const ProcessingTotals &t, qint64 total, const std::optional<QString> &) override
    {
        events << QStringLiteral("summary %1 %2 %3 %4 of %5").arg(t.succeeded).arg(t.ignored).arg(t.skipped)
                      .arg(t.failed).arg(total);
    }
    void processingBatchFinished(qint64, qint64, bool) override {}
    QStringList events;
};

LoopRun runThroughLoop(Action &action, const QStringList &paths, ScriptedAlerts &alerts, int writers)
{
    ExifToolManager::writer().setWriterCount(writers);
    CustomFileManager::instance().invalidateCache();
    std::vector<NodePtr> nodes;
    for (const QString &path : paths)
        nodes.push_back(std::make_shared<Node>(path.section(QLatin1Char('/'), -1), path,
                                               path.section(QLatin1Char('/'), -1), true));
    const auto list = std::make_shared<FileList>(nodes);
    ProcessingRunSettings settings;
    settings.numberOfItemsToProcess = qint64(paths.size());
    settings.parameters = action.takeParameterSnapshot();
    LoopProgress progress;
    LoopRun run;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        ProcessingLoop::internalProcess(list, action, settings, progress, &run.totals);
        done = true;
    });
    EXPECT_TRUE(spinUntil([&] { return done.load(); }, 120000));
    worker.join();
    CustomFileManager::instance().invalidateCache();
    ExifToolManager::writer().setWriterCount(ExifToolManager::defaultWriterCount());
    run.progress = progress.events;
    run.alertTitles = alerts.titles();
    return run;
}

QStringList photoCopies(TempDir &dir, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << copyFixture(QStringLiteral("photo.jpg"), dir, QStringLiteral("photo-%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
    return paths;
}

// Every file's DateTimeOriginal in the folder, read by one exiftool run.
QMap<QString, QString> originalDates(const TempDir &dir)
{
    QMap<QString, QString> values;
    const std::optional<QByteArray> json = runWithBytes({"exiftool", "-j", "-ExifIFD:DateTimeOriginal", nativePath(dir.path())});
    EXPECT_TRUE(json);
    for (const QJsonValue &entry : QJsonDocument::fromJson(json.value_or(QByteArray())).array())
        values.insert(entry.toObject().value(QStringLiteral("SourceFile")).toString(),
                      entry.toObject().value(QStringLiteral("DateTimeOriginal")).toString());
    return values;
}

// The writers are killed at random moments during a run of 200 files through four of them: every file
// ends either with its old date or with the new one and still reads, an item reported done has the new
// date, nothing is left beside the files, and the run goes on with fresh writers.
TEST(EmbeddedWriter, KilledAtRandomDuringARunLeavesEveryFileOldOrNew)
{
    TempDir dir;
    const QStringList paths = photoCopies(dir, 200);
    ASSERT_FALSE(paths.contains(QString()));
    ChangeContentDateAction action;
    setEnteredEmbedded(action, true, true, 0, 6);
    ScriptedAlerts alerts;
    alerts.fallback = {0, false}; // Continue after every failure

    std::atomic<bool> running{true};
    std::atomic<int> kills{0};
    std::thread killer([&] {
        std::mt19937 random(17);
        // Each kill costs the next item a fresh writer's start, so a dozen are spread over the run.
        std::uniform_int_distribution<int> pause(100, 600);
        while (running && kills < 12) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            const std::vector<std::int64_t> pids = ExifToolManager::writer().processIds();
            if (pids.empty())
                continue;
            const std::int64_t pid = pids[std::uniform_int_distribution<size_t>(0, pids.size() - 1)(random)];
            if (::kill(pid_t(pid), SIGKILL) == 0)
                ++kills;
        }
    });
    const LoopRun run = runThroughLoop(action, paths, alerts, 4);
    running = false;
    killer.join();

    EXPECT_GT(kills.load(), 0);
    // A failed item is named in its error dialog.
    std::set<QString> failed;
    for (const QString &title : run.alertTitles) {
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("photo-\\d+\\.jpg")).match(title);
        EXPECT_TRUE(match.hasMatch()) << title.toStdString();
        failed.insert(match.captured());
    }
    EXPECT_EQ(qint64(failed.size()), run.totals.failed);
    EXPECT_EQ(200, run.totals.handled);
    // One exiftool run reads every file back; a damaged file would have no title or an error.
    const std::optional<QByteArray> json = runWithBytes(
        {"exiftool", "-j", "-G1", "-ExifIFD:DateTimeOriginal", "-XMP-dc:Title", "-Error", nativePath(dir.path())});
    ASSERT_TRUE(json);
    QMap<QString, QJsonObject> read;
    for (const QJsonValue &entry : QJsonDocument::fromJson(*json).array())
        read.insert(entry.toObject().value(QStringLiteral("SourceFile")).toString(), entry.toObject());
    int done = 0;
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        const QJsonObject tags = read.value(path);
        const QString value = tags.value(QStringLiteral("ExifIFD:DateTimeOriginal")).toString();
        EXPECT_TRUE(value == QStringLiteral("2001:02:03 04:05:06") || value == QStringLiteral("2021:03:05 14:05:09"))
            << value.toStdString();
        EXPECT_EQ(QStringLiteral("Fixture Title"), tags.value(QStringLiteral("XMP-dc:Title")).toString());
        EXPECT_FALSE(tags.contains(QStringLiteral("ExifTool:Error")));
        if (!failed.count(path.section(QLatin1Char('/'), -1))) {
            EXPECT_EQ(QStringLiteral("2021:03:05 14:05:09"), value);
            ++done;
        }
    }
    EXPECT_GT(done, 100) << "the run went on with fresh writers";
    const QStringList left = QDir(dir.path()).entryList(QStringList{QStringLiteral(".varnelle-*")},
                                                        QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

// A shift that takes every third file into the future asks about each of those, in list order, whatever
// the number of writers, and the run's progress, summary and files match one writer's; "Cancel" at a file
// that cannot be written leaves every later file as it was.
TEST(EmbeddedWriter, APoolAsksShowsAndCountsInListOrder)
{
    const int count = 60;
    TempDir dirs[2];
    QStringList paths[2];
    const QString soon = QDateTime::currentDateTime().addSecs(-3600).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    for (int run = 0; run < 2; ++run) {
        paths[run] = photoCopies(dirs[run], count);
        QList<QByteArray> recent{"exiftool", "-q", "-overwrite_original", "-ExifIFD:DateTimeOriginal=" + soon.toUtf8()};
        for (int i = 0; i < count; i += 3)
            recent << nativePath(paths[run][i]);
        ASSERT_TRUE(runWithBytes(recent));
    }
    QStringList results[2];
    LoopRun runs[2];
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "one writer" : "four writers");
        AdjustContentDateAction action;
        action.setParameterList({{QStringLiteral("days"), qint64(1)}, {QStringLiteral("whichTimeStamp"), qint64(2)},
                                 {QStringLiteral("automaticResolution"), qint64(0)}});
        ScriptedAlerts alerts;
        // Proceed, skip, proceed, ...; anything else asked stops the run.
        for (int i = 0; i < count; i += 3)
            alerts.answer((i / 3) % 2 == 0 ? 0 : 1);
        alerts.fallback = {2, false};
        runs[run] = runThroughLoop(action, paths[run], alerts, run == 0 ? 1 : 4);
        ASSERT_EQ(count / 3, runs[run].alertTitles.size());
        for (int k = 0; k < count / 3; ++k)
            EXPECT_TRUE(runs[run].alertTitles[k].contains(QStringLiteral("photo-%1.jpg").arg(k * 3, 3, 10, QLatin1Char('0'))))
                << runs[run].alertTitles[k].toStdString();
        const QMap<QString, QString> values = originalDates(dirs[run]);
        for (int i = 0; i < count; ++i) {
            const QString value = values.value(paths[run][i]);
            results[run] << (value == (i % 3 == 0 ? soon : QStringLiteral("2001:02:03 04:05:06")) ? "old" : "new");
        }
    }
    EXPECT_EQ(runs[0].progress, runs[1].progress);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(count - count / 6, runs[1].totals.succeeded);
    EXPECT_EQ(count / 6, runs[1].totals.skipped);
    EXPECT_EQ(QStringLiteral("summary %1 0 %2 0 of %3").arg(count - count / 6).arg(count / 6).arg(count),
              runs[1].progress.value(runs[1].progress.size() - 1));

    // "Cancel" at the broken file: nothing after it changes, with four writers as with one.
    TempDir dir;
    const QStringList stopped = photoCopies(dir, 12);
    QFile broken(stopped[4]);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a picture");
    broken.close();
    ChangeContentDateAction action;
    setEnteredEmbedded(action, true, true, 0, 6);
    ScriptedAlerts alerts;
    alerts.answer(1);
    const LoopRun run = runThroughLoop(action, stopped, alerts, 4);
    EXPECT_EQ(QStringLiteral("ok 4 failed 1 handled 5 stopped 1"),
              QStringLiteral("ok %1 failed %2 handled %3 stopped %4").arg(run.totals.succeeded).arg(run.totals.failed)
                  .arg(run.totals.handled).arg(run.totals.stopped));
    EXPECT_EQ(QStringLiteral("1 photo-000.jpg"), run.progress.value(0));
    EXPECT_EQ(QStringLiteral("5 photo-004.jpg"), run.progress.value(4));
    EXPECT_EQ(QStringLiteral("stopped"), run.progress.value(5));
    const QMap<QString, QString> values = originalDates(dir);
    for (int i = 0; i < stopped.size(); ++i) {
        if (i == 4)
            continue;
        SCOPED_TRACE(i);
        EXPECT_EQ(i < 4 ? QStringLiteral("2021:03:05 14:05:09") : QStringLiteral("2001:02:03 04:05:06"),
                  values.value(stopped[i]));
    }
    const QStringList left = QDir(dir.path()).entryList(QStringList{QStringLiteral(".varnelle-*")}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty());
}

// Pictures of the parameter views (test-tmp/screenshots under the build tree, for a person to look at),
// and in each wall every control has room and none overlaps another.
TEST(EmbeddedDateViews, ScreenshotsOfEveryView)
{
    const QString folder = screenshotFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    std::vector<std::shared_ptr<BaseAction>> actions{
        std::make_shared<ChangeContentDateAction>(), std::make_shared<CopyModificationDateToCreationDateAction>(),
        std::make_shared<CopyCreationDateToModificationDateAction>(),
        std::make_shared<CopyContentDateToCreationDateAction>(), std::make_shared<CopyCreationDateToContentDateAction>(),
        std::make_shared<AdjustCreationDateAction>(), std::make_shared<AdjustModificationDateAction>(),
        std::make_shared<AdjustCreationDateAndModificationDateAction>(), std::make_shared<AdjustContentDateAction>(),
        std::make_shared<AdjustCreationDateAndContentDateAction>()};
    for (const auto &action : actions) {
        SCOPED_TRACE(action->actionName().toStdString());
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QWidget *view = action->parameterView();
        ASSERT_TRUE(view);
        action->activate(nullptr);
        layout->addWidget(view);
        window.resize(760, std::max(view->sizeHint().height(), 40) + 24);
        window.show();
        layoutSubtreeIfNeeded(view);
        QList<QWidget *> walls = view->findChildren<QWidget *>();
        walls.prepend(view);
        for (QWidget *wall : std::as_const(walls)) {
            if (!wall->inherits("varnelle::Wall"))
                continue;
            layoutSubtreeIfNeeded(wall);
            const QList<QWidget *> children = wall->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
            for (QWidget *child : children) {
                if (!child->isVisible())
                    continue;
                EXPECT_GT(child->width(), 0) << child->metaObject()->className();
                EXPECT_TRUE(wall->rect().contains(child->geometry())) << child->metaObject()->className();
                for (QWidget *other : children)
                    if (other != child && other->isVisible()) {
                        EXPECT_FALSE(child->geometry().intersects(other->geometry()))
                            << child->metaObject()->className() << " / " << other->metaObject()->className();
                    }
            }
        }
        const QImage image = window.grab().toImage();
        ASSERT_TRUE(image.save(folder + "/action-" + action->actionName().replace(' ', '-') + ".png"));
        view->setParent(nullptr);
        delete view;
    }
}

TEST(AdjustFileDateActions, AnAmountTooLargeForTheShiftIsNotTakenFromItsField)
{
    AdjustCreationDateAction action;
    QWidget *view = action.parameterView();
    ASSERT_TRUE(view);
    const QList<QLineEdit *> fields = view->findChildren<QLineEdit *>();
    ASSERT_EQ(fields.size(), 6);
    for (QLineEdit *field : fields) {
        field->setFocus();
        field->selectAll();
        for (const QChar digit : QStringLiteral("4294967297")) { // 2^32 + 1: one, once wrapped
            QKeyEvent press(QEvent::KeyPress, Qt::Key(digit.unicode()), Qt::NoModifier, QString(digit));
            QCoreApplication::sendEvent(field, &press);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &enter);
    }
    const DateShift shift = DateShift::of(action);
    for (const int amount : {shift.years, shift.months, shift.days, shift.hours, shift.minutes, shift.seconds})
        EXPECT_TRUE(amount == 0 || amount >= 429496729) << amount;
    for (const char *key : AdjustCreationDateAction::amountKeys)
        EXPECT_LE(action.getParamInt(QString::fromLatin1(key), 0), std::numeric_limits<qint32>::max()) << key;
}

// "EXIF date" with a date ahead of now and "Resolve ... without asking" ticked (which concerns file dates):
// the embedded dates get the date entered, never today in its place, through the run's writers too.
TEST(ChangeContentDateAction, ADateAheadResolvedWithoutAskingIsWrittenAsEntered)
{
    TempDir dir;
    const QStringList photos = photoCopies(dir, 3);
    ChangeContentDateAction action;
    setEnteredEmbedded(action, true, true, 0, 6);
    const DateComponentsSix ahead = splitIntoComponents(Date::now().addingTimeInterval(86400 * 3));
    action.setParameterList({{QStringLiteral("year"), qint64(ahead.year)}, {QStringLiteral("month"), qint64(ahead.month)},
                             {QStringLiteral("day"), qint64(ahead.day)}, {QStringLiteral("automaticResolution"), qint64(1)}});
    const QString entered = QStringLiteral("%1:%2:%3 14:05:09")
                                .arg(ahead.year)
                                .arg(ahead.month, 2, 10, QLatin1Char('0'))
                                .arg(ahead.day, 2, 10, QLatin1Char('0'));
    ScriptedAlerts alerts;
    const LoopRun run = runThroughLoop(action, photos, alerts, 2);
    EXPECT_EQ(3, run.totals.succeeded);
    EXPECT_TRUE(run.alertTitles.isEmpty()) << run.alertTitles.join(QLatin1String(" | ")).toStdString();
    const QMap<QString, QString> values = originalDates(dir);
    for (const QString &photo : photos)
        EXPECT_EQ(entered, values.value(photo)) << photo.toStdString();
}
