// "change tag" on real photos, checked with exiftool: non-ASCII text, GPS positions given in any form
// written as decimals with the hemisphere in their reference tags, hostile tag names from stored
// settings refused before any script runs, a failed write reported; the rows and the invitation card
// of the parameter view.

#include "DeclarativeTestSupport.h"

#include "actions/classic/EditTagMultiLineView.h"
#include "actions/declarative/ChangeTagAction.h"
#include "actions/declarative/DeclarativeActions.h"
#include "core/actions/CompositeAction.h"
#include "core/droplet/DropletHandOver.h"
#include "droplet/DropletSettings.h"
#include "actions/declarative/GeovantInvitationCard.h"
#include "core/actions/ErrorMessageHelper.h"
#include "platform/files/FileAttributes.h"
#include "platform/layout/AutoLayout.h"
#include "support/MediaFixtures.h"
#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"
#include "support/UiTestHelpers.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::test;

namespace {

// A small photo without tags, made once per test program.
QString changeTagPhotoFixture()
{
    static const QString path = [] {
        static TempDir folder;
        const QString photo = folder.filePath("plain.jpg");
        EXPECT_EQ(runProgram("convert", {"-size", "16x16", "gradient:red-blue", photo}), 0);
        return photo;
    }();
    return path;
}

QString changeTagPhoto(const TempDir &dir, const QString &name = "photo.jpg")
{
    const QString path = dir.filePath(name);
    EXPECT_TRUE(QFile::copy(changeTagPhotoFixture(), path));
    return path;
}

} // namespace

TEST(ChangeTag, writesTextAndGpsPositionsWithTheirHemispheres)
{
    TempDir dir;
    const QString photo = changeTagPhoto(dir);
    ChangeTagAction action;
    action.setParameterList({{"tagsAndValues", labelledRows({{"Artist", "Zoë Ångström 東京"},
                                                               {"GPSLongitude", "122° 25' 9.6\" W"},
                                                               {"GPSLatitude", "-33.8568"},
                                                               {"Make", "Example Cameras"}})}});
    EXPECT_TRUE(runDeclarativeItem(action, photo).isEmpty());
    EXPECT_EQ(exiftoolValue(photo, "-Artist"), "Zoë Ångström 東京");
    EXPECT_EQ(exiftoolValue(photo, "-Make"), "Example Cameras");
    // 122° 25' 9.6" is 122.419333 degrees; the EXIF tags hold the unsigned value.
    EXPECT_NEAR(exiftoolValue(photo, "-EXIF:GPSLongitude").toDouble(), 122.419333, 1e-6);
    EXPECT_EQ(exiftoolValue(photo, "-EXIF:GPSLongitudeRef"), "W");
    EXPECT_NEAR(exiftoolValue(photo, "-EXIF:GPSLatitude").toDouble(), 33.8568, 1e-6);
    EXPECT_EQ(exiftoolValue(photo, "-EXIF:GPSLatitudeRef"), "S");
    // exiftool's own signed reading: the position lies where it was given.
    EXPECT_NEAR(exiftoolValue(photo, "-Composite:GPSLongitude").toDouble(), -122.419333, 1e-6);
    EXPECT_NEAR(exiftoolValue(photo, "-Composite:GPSLatitude").toDouble(), -33.8568, 1e-6);
}

TEST(ChangeTag, hostileTagNamesFromStoredSettingsAreRefused)
{
    TempDir dir;
    const QString photo = changeTagPhoto(dir);
    const QByteArray before = fileBytes(photo);
    struct Case {
        const char *name;
        QVariant rows;
    };
    const Case cases[] = {
        {"-all", labelledRows({{"-all", ""}})},
        {"all", labelledRows({{"all", "x"}})},
        {"a group's all", labelledRows({{"XMP:ALL", "x"}})},
        {"a wildcard", labelledRows({{"GPS*", "1"}})},
        {"an option behind a good tag", labelledRows({{"Artist", "A"}, {"-overwrite_original_in_place", ""}})},
        {"an assignment", labelledRows({{"Artist=Someone", ""}})},
        {"a second argument", labelledRows({{"Artist\n-all", "x"}})},
        {"an empty name", labelledRows({{"", "x"}})},
        {"an empty list", QVariantList{}},
        {"no list at all", QVariant("Artist")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChangeTagAction action;
        action.setParameterList({{"tagsAndValues", c.rows}});
        const QVariantMap output = runDeclarativeItem(action, photo);
        EXPECT_EQ(output.value(outputkeys::errorTitle).toString(),
                  "The settings of the action cannot be used for 'photo.jpg' at '" + dir.path() + "'.");
        EXPECT_EQ(fileBytes(photo), before);
    }
    EXPECT_TRUE(ChangeTagAction::isPlainTagName("XMP-dc:Creator"));
    EXPECT_TRUE(ChangeTagAction::isPlainTagName("GPSLatitudeRef"));
}

TEST(ChangeTag, aFailedWriteFailsTheItem)
{
    TempDir dir;
    const QString photo = changeTagPhoto(dir);
    ASSERT_TRUE(FileAttributes::setLocked(photo, true));
    ChangeTagAction action;
    const QVariantMap output = runDeclarativeItem(action, photo);
    FileAttributes::setLocked(photo, false);
    EXPECT_EQ(output.value(outputkeys::errorTitle).toString(),
              "Could not change the embedded tags of file 'photo.jpg' at '" + dir.path() + "'.");
    EXPECT_EQ(exiftoolValue(photo, "-Make"), "");
}

// Every row with a value must be in the file after the write. A row the format has no place for (ExifTool
// takes GPSCoordinates only for movies, IPTC's Contact not for them) fails the item by name and leaves the
// file byte for byte, instead of being dropped while the other rows are written and the item counted done.
TEST(ChangeTag, aRowTheFileCannotHoldFailsTheItemAndChangesNothing)
{
    TempDir dir;
    const QString jpeg = changeTagPhoto(dir);
    const QString png = dir.filePath("photo.png");
    ASSERT_EQ(runProgram("convert", {"-size", "16x16", "gradient:red-blue", png}), 0);
    const QString movie = dir.filePath("movie.mp4");
    ASSERT_TRUE(makeMovie(movie));
    const QVariant makeAndPosition = labelledRows({{"Make", "Apple"}, {"GPSCoordinates", "48.8584 N, 2.2945 E"}});
    struct Case {
        QString path;
        QVariant rows;
        QString notHeld; // empty: every row is written
    };
    const Case cases[] = {
        {jpeg, makeAndPosition, "GPSCoordinates"},
        {png, makeAndPosition, "GPSCoordinates"},
        {movie, labelledRows({{"Make", "Apple"}, {"Contact", "alex@example.com"}}), "Contact"},
        {movie, makeAndPosition, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((QFileInfo(c.path).fileName() + " " + c.notHeld).toStdString());
        const QByteArray before = fileBytes(c.path);
        ChangeTagAction action;
        action.setParameterList({{"tagsAndValues", c.rows}});
        const QVariantMap output = runDeclarativeItem(action, c.path);
        if (c.notHeld.isEmpty()) {
            EXPECT_TRUE(output.isEmpty()) << output.value(outputkeys::errorMessage).toString().toStdString();
            EXPECT_EQ(exiftoolValue(c.path, "-Make"), "Apple");
            EXPECT_NE(exiftoolValue(c.path, "-GPSCoordinates"), "");
            continue;
        }
        EXPECT_EQ(output.value(outputkeys::errorTitle).toString(),
                  "Could not change the embedded tags of file '" + QFileInfo(c.path).fileName() + "' at '"
                      + dir.path() + "'.");
        const QString message = output.value(outputkeys::errorMessage).toString();
        EXPECT_TRUE(message.contains("no place for the tag " + c.notHeld + ".")) << message.toStdString();
        EXPECT_EQ(message.contains("GPSLatitude and GPSLongitude"), c.notHeld == "GPSCoordinates");
        EXPECT_EQ(fileBytes(c.path), before);
    }
}

TEST(ChangeTag, appliesToTagWritableFormatsOnly)
{
    TempDir dir;
    makeFile(dir.filePath("notes.txt"), 3);
    ChangeTagAction action;
    runDeclarativeItem(action, dir.filePath("notes.txt"), ErrorMessageHelper::DO_NOT_ASK_BECAUSE_IT_DOES_NOT_APPLY);
    for (const auto &[name, supported] : {std::pair{"notes.txt", "no"}, std::pair{"photo.JPG", "yes"}}) {
        QVariantMap row;
        action.addPreviewDataFor(dir.filePath(name), row);
        EXPECT_EQ(row.value("supported").toString(), supported) << name;
    }
    EXPECT_EQ(action.confirmedIncompatibleToolTipText(), "Tag changes are not supported for this file format.");
}

TEST(ChangeTag, rowsFromTheEditorTheInfoPaneAndTheCard)
{
    ChangeTagAction action;
    EXPECT_EQ(action.tagsAndValues(), ChangeTagAction::defaultTagsAndValues());
    EXPECT_EQ(action.tagsAndValues(), labelledRows({{"Make", "Apple"}, {"Model", "iPhone 6 Plus"}}));
    action.setParameterList({{"tagsAndValues", QVariantList{}}});
    action.validateNow(); // before the first activation the editor's rows are not the parameter
    EXPECT_EQ(action.tagsAndValues(), QVariantList{});

    action.activate(nullptr);
    EditTagMultiLineView *editor = action.multiLineView();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->labelsAndValues(), ChangeTagAction::defaultTagsAndValues()) << "an empty list shows the defaults";
    EXPECT_EQ(action.tagsAndValues(), QVariantList{});
    EXPECT_FALSE(action.locationTagSelected());
    EXPECT_GT(action.cardOffset(), 0) << "the card is parked below the edge";

    action.validateNow();
    EXPECT_EQ(action.tagsAndValues(), ChangeTagAction::defaultTagsAndValues());
    action.addTag("Make", "Canon");
    action.addTag("Artist", "Sam");
    const QVariantList expected = labelledRows({{"Make", "Canon"}, {"Model", "iPhone 6 Plus"}, {"Artist", "Sam"}});
    EXPECT_EQ(action.tagsAndValues(), expected);
    EXPECT_EQ(editor->labelsAndValues(), expected);

    action.addTag("GPSLatitude", "48.8584");
    EXPECT_TRUE(action.locationTagSelected());
    EXPECT_EQ(action.cardOffset(), ChangeTagAction::shownCardOffset);
    action.setParameterList({{"tagsAndValues", labelledRows({{"Make", "Canon"}})}});
    action.activate(nullptr);
    EXPECT_FALSE(action.locationTagSelected());
    EXPECT_GT(action.cardOffset(), 0);
}

TEST(ChangeTag, theCardSlidesInUnderTheEditorAndInvitesToTheGeotaggingPage)
{
    EXPECT_EQ(GeovantInvitationCard::learnMoreURL().toString(), "https://www.example.com/geomarker/");
    ChangeTagAction action;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(action.parameterView());
    window.resize(620, 360);
    window.show();
    action.activate(nullptr);
    QApplication::processEvents();
    GeovantInvitationCard *card = action.card();
    ASSERT_TRUE(card);
    auto *body = qobject_cast<QLabel *>(card->captures().getView("body"));
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->text().contains("Geomarker is our purpose-built geotagging tool"));
    EXPECT_GE(card->geometry().top(), action.parameterView()->height()) << "parked out of sight";

    action.addTag("GPSLongitude", "2.2945");
    EXPECT_TRUE(action.isCardAnimating());
    EXPECT_TRUE(spinUntil([&] { return !action.isCardAnimating(); }, 3000));
    QApplication::processEvents();
    EXPECT_EQ(action.cardOffset(), ChangeTagAction::shownCardOffset);
    EXPECT_EQ(card->geometry().bottom() + 1, action.parameterView()->height() - 12);
    EXPECT_TRUE(saveScreenshot(&window, "change-tag"));

    action.setParameterList({{"tagsAndValues", labelledRows({{"Artist", "Sam"}})}});
    action.multiLineView()->setLabelsAndValues(action.tagsAndValues());
    EXPECT_TRUE(spinUntil([&] { return !action.isCardAnimating(); }, 3000));
    QApplication::processEvents();
    EXPECT_GE(card->geometry().top(), action.parameterView()->height());
}

namespace {

// "change tag" in a window 620 wide, with a location row listed and its card slid in.
struct CardOnShow {
    ChangeTagAction action;
    QWidget window;
    QWidget *view = action.parameterView();

    explicit CardOnShow(int height)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(620, height);
        window.show();
        action.activate(nullptr);
        QApplication::processEvents();
        action.addTag("GPSLatitude", "48.8584");
        EXPECT_TRUE(spinUntil([&] { return !action.isCardAnimating(); }, 3000));
    }
    // The window at the width, at least as tall as the wall asks; laid out until it settles.
    void fitTo(int width, int height = 0)
    {
        for (int pass = 0; pass < 3; ++pass) {
            window.resize(width, std::max(height, view->minimumHeight()));
            QApplication::processEvents();
            layoutSubtreeIfNeeded(view);
        }
    }
};

} // namespace

// The card's body stands 4 points under its title and 8 above its button, as drawn: the body is only as tall
// as its text at the card's width, so no empty band above or below the text widens the gaps.
TEST(ChangeTag, theCardsBodyStandsCloseUnderItsTitleAndAboveItsButton)
{
    CardOnShow shown(360);
    GeovantInvitationCard *card = shown.action.card();
    ASSERT_TRUE(card);
    QWidget *title = card->captures().getView("title");
    auto *body = qobject_cast<QLabel *>(card->captures().getView("body"));
    QWidget *button = card->captures().getView("button");
    ASSERT_TRUE(title && body && button);
    for (const int width : {620, 900}) {
        SCOPED_TRACE(width);
        shown.fitTo(width, 360);
        EXPECT_EQ(body->geometry().top() - title->geometry().bottom() - 1, 4);
        EXPECT_EQ(button->geometry().top() - body->geometry().bottom() - 1, 8);
        EXPECT_EQ(body->height(), body->heightForWidth(body->width()));

        // Where the body's text is drawn: the rows of its frame that differ from the card's background.
        const QImage image = card->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const double ratio = image.devicePixelRatio();
        const QRect frame = body->geometry();
        const QRgb background = image.pixel(QPoint(frame.left(), frame.top() - 2) * ratio); // between title and body
        int firstInk = -1, lastInk = -1;
        for (int y = frame.top(); y <= frame.bottom(); ++y)
            for (int x = frame.left(); x <= frame.right(); ++x)
                if (image.pixel(QPoint(x, y) * ratio) != background) {
                    if (firstInk < 0)
                        firstInk = y;
                    lastInk = y;
                    break;
                }
        ASSERT_GE(firstInk, 0) << "the body is drawn";
        EXPECT_LE(firstInk - frame.top(), 5) << "text starts at the top of the body";
        EXPECT_LE(frame.bottom() - lastInk, 6) << "text ends at the bottom of the body";
    }
}

// The main window gives the wall the height it asks for: with a location row listed, that is room for the
// rows and the whole card, at any width (the card grows when its text wraps onto more lines).
TEST(ChangeTag, theWallAsksForTheRowsAndTheWholeCard)
{
    CardOnShow shown(100);
    ChangeTagAction &action = shown.action;
    QWidget *view = shown.view;
    GeovantInvitationCard *card = action.card();
    const int rows = std::min(action.multiLineView()->sizeHint().height(), 220);
    for (const int width : {620, 1200, 560}) {
        SCOPED_TRACE(width);
        shown.fitTo(width);
        EXPECT_GT(card->height(), 60);
        EXPECT_EQ(card->geometry().bottom() + 1, view->height() - 12) << view->height();
        EXPECT_GE(card->geometry().top(), rows + 8) << "the card covers the rows";
    }
}

TEST(ChangeTag, aHostileTagNameFromADropletFileIsRefused)
{
    registerDeclarativeActions();
    TempDir dir;
    const QString photo = changeTagPhoto(dir);
    const QByteArray before = fileBytes(photo);
    const QVariantMap parameters{{"tagsAndValues", labelledRows({{"Artist", "A"}, {"-all", ""}})}};
    const QVariantMap composite{
        {CompositeAction::compositeActionsArrayKey,
         QVariantList{QVariantMap{{CompositeAction::actionNameKey, "change tag"},
                                  {CompositeAction::actionParameterListKey, parameters}}}}};
    const QString settingsPath = dir.filePath("Settings.plist");
    ASSERT_EQ(droplet::writeDropletSettings(droplet::makeDropletSettings(composite, {}, "/opt/varnelle", "org.example.Varnelle"),
                                            settingsPath),
              "");
    QString error;
    const std::optional<QVariantMap> handOver = droplet::handOverFromSettingsFile(settingsPath, {photo}, &error);
    ASSERT_TRUE(handOver) << error.toStdString();
    // The hand-over passes its checks: the rows have the parameter's shape; their content is the action's
    // to judge.
    const DropletHandOverCheck check = DropletHandOverReader::check(*handOver, false);
    ASSERT_TRUE(check.handOver) << check.problem.toStdString();
    const QVariantMap entry =
        check.handOver->compositeAction.value(CompositeAction::compositeActionsArrayKey).toList().value(0).toMap();
    ChangeTagAction action;
    action.setParameterList(entry.value(CompositeAction::actionParameterListKey).toMap());
    const QVariantMap output = runDeclarativeItem(action, photo);
    EXPECT_EQ(output.value(outputkeys::errorTitle).toString(),
              "The settings of the action cannot be used for 'photo.jpg' at '" + dir.path() + "'.");
    EXPECT_TRUE(output.value(outputkeys::errorMessage).toString().contains("\"-all\""));
    EXPECT_EQ(fileBytes(photo), before);
}
