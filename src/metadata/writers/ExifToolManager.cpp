#include "metadata/writers/ExifToolManager.h"

#include "metadata/writers/EmbeddedRewrite.h"

#include "metadata/attributes/CustomFileManager.h"
#include "metadata/dates/DateTimeOriginalParser.h"
#include "metadata/dates/EmbeddedDateField.h"
#include "metadata/readers/MediaFacts.h"
#include "metadata/writers/FileDateWriter.h"
#include "platform/FilePath.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/files/AttributeSnapshot.h"
#include "platform/files/FileAttributes.h"
#include "platform/process/ScriptRunner.h"
#include "platform/process/ScriptServer.h"

#include <QDateTime>
#include <QDir>
#include <QMimeDatabase>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace varnelle {

namespace {
const QString noneArgument = QStringLiteral("<none>");

QString describe(const QStringList &list)
{
    QStringList quoted;
    for (const QString &item : list)
        quoted << QLatin1Char('"') + item + QLatin1Char('"');
    return QLatin1Char('(') + quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString threadDescription()
{
    QThread *thread = QThread::currentThread();
    const QString name = thread ? thread->objectName() : QString();
    return QStringLiteral("<QThread: %1>{name = %2}")
        .arg(quintptr(thread), 0, 16)
        .arg(name.isEmpty() ? QStringLiteral("(null)") : name);
}
} // namespace

ExifToolManager &ExifToolManager::sharedInstance()
{
    static ExifToolManager *const manager = new ExifToolManager;
    return *manager;
}

EmbeddedDateFields ExifToolManager::fieldsOf(bool changeDateTimeOriginal, bool changeDateTimeDigitized,
                                             bool changeContentCreationDate, bool changeMediaCreateDate,
                                             bool changeQuickTimeCreateDate, bool changeQuickTimeCreationDate,
                                             bool performBruteForceQuickTimeChange)
{
    using F = ExifToolWriteFlag;
    EmbeddedDateFields fields;
    const std::pair<bool, F> flags[] = {
        {changeDateTimeOriginal, F::dateTimeOriginal},         {changeDateTimeDigitized, F::dateTimeDigitized},
        {changeContentCreationDate, F::contentCreationDate},   {changeMediaCreateDate, F::mediaCreateDate},
        {changeQuickTimeCreateDate, F::quickTimeCreateDate},   {changeQuickTimeCreationDate, F::quickTimeCreationDate},
        {performBruteForceQuickTimeChange, F::bruteForceQuickTime}};
    for (const auto &[set, flag] : flags)
        if (set)
            fields.insert(flag);
    return fields;
}

QString ExifToolManager::formattedValue(int years, int months, int days, int hours, int minutes, int seconds)
{
    return QString::asprintf("%04d:%02d:%02d %02d:%02d:%02d", years, months, days, hours, minutes, seconds);
}

QStringList ExifToolManager::setTagArguments(const QStringList &tagValuePairs)
{
    QStringList arguments;
    for (qsizetype i = 0; i + 1 < tagValuePairs.size(); i += 2) {
        arguments << tagValuePairs.at(i);
        const QString &value = tagValuePairs.at(i + 1);
        arguments << (value.isEmpty() ? QString() : QString::fromLatin1(value.toUtf8().toBase64()));
    }
    return arguments;
}

bool ExifToolManager::setEmbeddedDate(const QString &path, Date date, const EmbeddedDateFields &fields)
{
    // Whole seconds in the current time zone, as the calendar splits them.
    const qint64 unixSeconds = qint64(std::floor(date.unixSeconds()));
    const QDateTime local = QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::LocalTime);
    const QDate day = local.date();
    const QTime time = local.time();
    QString value = formattedValue(day.year(), day.month(), day.day(), time.hour(), time.minute(), time.second());
    // A movie's dates name a moment (UTC headers, user data with an offset). The wall clock alone is
    // ambiguous in the hour shown twice when the clocks go back, so these get the offset of the moment;
    // EXIF dates stay wall-clock times without one, as cameras write them.
    const bool momentsOnly = !fields.empty() && std::all_of(fields.begin(), fields.end(), [](ExifToolWriteFlag flag) {
        return embeddedDateField(flag).moviesOnly;
    });
    const int offset = local.offsetFromUtc();
    // (An old local mean time with seconds in its offset cannot be written as one; the wall clock goes alone.)
    if (momentsOnly && offset % 60 == 0)
        value += utcOffsetText(offset);
    return setEmbeddedDate(path, value, fields);
}

bool ExifToolManager::setEmbeddedDate(const QString &path, const QString &value, const EmbeddedDateFields &fields)
{
    return setExifDateOfFileAtPath(path, value, embeddedDateModeWord(fields));
}

bool ExifToolManager::setExifDateOfFileAtPath(const QString &path, double absoluteTime, bool changeDateTimeOriginal,
                                              bool changeDateTimeDigitized, bool changeContentCreationDate,
                                              bool changeMediaCreateDate, bool changeQuickTimeCreateDate,
                                              bool changeQuickTimeCreationDate,
                                              bool performBruteForceQuickTimeChange)
{
    return setEmbeddedDate(path, Date(absoluteTime),
                           fieldsOf(changeDateTimeOriginal, changeDateTimeDigitized, changeContentCreationDate,
                                    changeMediaCreateDate, changeQuickTimeCreateDate, changeQuickTimeCreationDate,
                                    performBruteForceQuickTimeChange));
}

bool ExifToolManager::setExifDateOfFileAtPath(const QString &path, int years, int months, int days, int hours,
                                              int minutes, int seconds, bool changeDateTimeOriginal,
                                              bool changeDateTimeDigitized, bool changeContentCreationDate,
                                              bool changeMediaCreateDate, bool changeQuickTimeCreateDate,
                                              bool changeQuickTimeCreationDate,
                                              bool performBruteForceQuickTimeChange)
{
    return setEmbeddedDate(path, formattedValue(years, months, days, hours, minutes, seconds),
                           fieldsOf(changeDateTimeOriginal, changeDateTimeDigitized, changeContentCreationDate,
                                    changeMediaCreateDate, changeQuickTimeCreateDate, changeQuickTimeCreationDate,
                                    performBruteForceQuickTimeChange));
}

bool ExifToolManager::setExifDateOfFileAtPath(const QString &path, const QString &value, const QString &mode)
{
    if (mode.isEmpty()) {
        // No date was chosen: there is nothing to write, and claiming success would hide that.
        ov_log("no embedded date chosen for %s; nothing written", qUtf8Printable(path));
        return false;
    }
    return applyScriptNamed(QStringLiteral("set"), path, {mode, value});
}

bool ExifToolManager::setTagsOfFileAtPath(const QString &path, const QStringList &tagValuePairs,
                                          QStringList *tagsNotHeld)
{
    if (tagsNotHeld)
        tagsNotHeld->clear();
    ov_log("setTagsOfFileAtPath: %s to tagValuePairs: %s thread: %s", qUtf8Printable(path),
           qUtf8Printable(describe(tagValuePairs)), qUtf8Printable(threadDescription()));
    if (CustomFileManager::instance().isDirectory(path))
        return false;
    if (tagValuePairs.size() % 2 != 0) {
        // A tag without its value would be dropped silently; better to say the write did not happen.
        ov_log("tag %s has no value; nothing written to %s", qUtf8Printable(tagValuePairs.last()), qUtf8Printable(path));
        return false;
    }
    return applyScriptNamed(QStringLiteral("set_tag"), path, setTagArguments(tagValuePairs), true, tagsNotHeld);
}

bool ExifToolManager::deleteTags(const QStringList &tags, const QString &path)
{
    return applyScriptNamed(QStringLiteral("delete"), path, tags);
}

bool ExifToolManager::stripMetaDataOfFileAtPath(const QString &path, bool preserveICCProfile)
{
    return applyScriptNamed(QStringLiteral("delete_all"), path,
                            {preserveICCProfile ? QStringLiteral("1") : QStringLiteral("0")});
}

bool ExifToolManager::stripGPSDataFromFileAtPath(const QString &path)
{
    return applyScriptNamed(QStringLiteral("delete_gps"), path, {});
}

bool ExifToolManager::stripIPTCLocationDataFromFileAtPath(const QString &path)
{
    return applyScriptNamed(QStringLiteral("delete_iptc_location"), path, {});
}

int ExifToolManager::defaultWriterCount()
{
    // Measurements set the count through the environment; otherwise one writer per processor, up to a few:
    // beyond that the disk and the memory of more Perl processes weigh more than the gain.
    bool ok = false;
    const int chosen = qEnvironmentVariableIntValue("VARNELLE_WRITER_COUNT", &ok);
    if (ok && chosen > 0)
        return std::min(chosen, 64);
    return std::clamp(QThread::idealThreadCount(), 1, maxWriterCount);
}

ScriptServer &ExifToolManager::writer()
{
    static ScriptServer *const server =
        new ScriptServer(resourcePath(QStringLiteral("scripts/writer.pl")), defaultWriterCount());
    return *server;
}

void ExifToolManager::prepareWriters()
{
    writer().start();
}

bool ExifToolManager::applyScriptNamed(const QString &name, const QString &givenPath, const QStringList &extraArgs,
                                       bool logOutput, QStringList *tagsNotHeld)
{
    QString error;
    std::optional<EmbeddedRewrite> rewrite = EmbeddedRewrite::check(givenPath, &error);
    if (!rewrite) {
        ov_log("%s", qUtf8Printable(error));
        return false;
    }
    const bool written = rewrite->run(writer(), name, extraArgs, logOutput) && rewrite->verify();
    if (tagsNotHeld)
        *tagsNotHeld = rewrite->tagsNotHeld();
    return written;
}

// ---------------------------------------------------------------------------------------------------------

EmbeddedRewrite::EmbeddedRewrite(QString path, ItemPlace place, FileAttributeSet attributes, AttributeSnapshot snapshot)
    : m_path(std::move(path)), m_place(std::move(place)), m_attributes(std::move(attributes)),
      m_snapshot(std::move(snapshot))
{
}

QByteArray EmbeddedRewrite::writerPath() const
{
    return m_place.folder->processPath() + '/' + m_place.name;
}

QString EmbeddedRewrite::shownWithItsPath(const QByteArray &said) const
{
    QByteArray shown = said;
    const QByteArray folder = m_place.folder->processPath();
    // The whole name first, then the folder alone (a temporary file named beside the item).
    shown.replace(writerPath(), nativePath(m_path));
    const qsizetype slash = m_path.lastIndexOf(QLatin1Char('/'));
    shown.replace(folder, nativePath(slash > 0 ? m_path.left(slash) : QStringLiteral("/")));
    return QString::fromUtf8(shown);
}

// Puts back onto `file` (the rewritten one) of `original` what the rewrite lost; answers what could not be
// put back, each item with its reason.
QStringList EmbeddedRewrite::giveBack(const AttributeSnapshot &snapshot, const FileAttributeSet &attributes, const QString &file,
                     const QString &original)
{
    // A creation date the file system only reported as the birth time of the old file would now be the
    // birth time of the new one; it is kept by storing it with the Mac attributes, written like the other
    // attributes before the file gets its mode back (a file its owner keeps read-only takes none after).
    return snapshot.restore(file, [&](QStringList &lost) {
        if (attributes.creationDateSource != CreationDateSource::birthTime || !attributes.creationDate)
            return;
        if (attributes.macAttributes == MacAttributesState::damaged) {
            // Damaged Mac attributes are never rewritten, so they cannot take the date; they stay as they
            // were (the snapshot put them back), and the change asked for is not held up by them.
            systemLog(QStringLiteral("The creation date of \"%1\" could not be kept: its Mac attributes are "
                                     "damaged (%2) and were left as they were.")
                          .arg(original, attributes.macAttributesProblem));
            return;
        }
        QString error;
        if (!FileDateWriter::shared().setDates(file, attributes.creationDateValue(), std::nullopt, &error))
            lost << QStringLiteral("creation date: %1").arg(error);
    });
}

bool EmbeddedRewrite::stillTheFileChecked(QString *problem) const
{
    // The script makes the same check once more right at its rename, against the file it read.
    const std::optional<FileStatus> now = FileAttributes::readStatus(pathFromNative(writerPath()));
    if (now && now->fileType == FileKind::regular && now->device == m_attributes.device
        && now->inode == m_attributes.inode)
        return true;
    *problem = now ? QStringLiteral("another item (a link, another file) took its place while it was rewritten")
                   : QStringLiteral("it was removed while it was rewritten");
    return false;
}

bool EmbeddedRewrite::stillOpens(const QString &original, const QString &rewritten, QString *problem)
{
    // ExifTool can produce a movie no player opens (a second movie box before the media data of a file whose
    // last box runs "to the end of the file") and still report success; such a copy never replaces a movie.
    QString unreadable;
    const std::optional<MediaFacts> before = readMediaFacts(original, false, &unreadable);
    if (!unreadable.isEmpty()) {
        // Without FFmpeg a movie's copy cannot be checked, so it does not replace the movie; other files
        // never needed the check.
        static const QMimeDatabase types;
        const QString type = types.mimeTypeForFile(original).name();
        if (!type.startsWith(u"video/") && !type.startsWith(u"audio/"))
            return true;
        *problem = QStringLiteral("its rewritten copy could not be checked: %1").arg(unreadable);
        return false;
    }
    if (!before || before->streams.isEmpty())
        return true;
    const std::optional<MediaFacts> after = readMediaFacts(rewritten, false);
    const qsizetype found = after ? after->streams.size() : 0;
    if (found == before->streams.size())
        return true;
    *problem = QStringLiteral("its rewritten copy no longer opens as a movie (%1 of its %2 audio and video streams "
                              "found)")
                   .arg(found)
                   .arg(before->streams.size());
    return false;
}

std::optional<EmbeddedRewrite> EmbeddedRewrite::check(const QString &givenPath, QString *error)
{
    // The script runs in another folder, so a relative name would point elsewhere there.
    const QString path = QDir::isAbsolutePath(givenPath) ? givenPath : QDir::current().absoluteFilePath(givenPath);
    ItemPlace place = placeOf(path, true);
    if (!place.reached()) {
        *error = QStringLiteral("Cannot rewrite \"%1\": %2; its embedded metadata was not changed")
                     .arg(path, unreachableReason(place.error, place.folderReplaced));
        return std::nullopt;
    }
    const std::optional<FileAttributeSet> attributes = FileAttributes::read(path, error);
    if (!attributes)
        return std::nullopt;
    if (attributes->fileType != FileKind::regular) {
        *error = QStringLiteral("%1 is not a regular file; its embedded metadata was not changed").arg(path);
        return std::nullopt;
    }
    if (attributes->immutable) {
        *error = QStringLiteral("%1 is locked; its embedded metadata was not changed").arg(path);
        return std::nullopt;
    }
    // What the rewrite would lose. Without it there is no way to put things back, so nothing is started.
    std::optional<AttributeSnapshot> snapshot = AttributeSnapshot::take(path, error);
    if (!snapshot)
        return std::nullopt;
    return EmbeddedRewrite(path, std::move(place), *attributes, std::move(*snapshot));
}

bool EmbeddedRewrite::run(ScriptServer &writer, const QString &name, const QStringList &extraArgs, bool logOutput)
{
    m_scriptName = name;
    m_given.reset();
    m_lost.clear();
    m_tagsNotHeld.clear();
    m_refused.clear();
    const QByteArray pathBytes = writerPath();
    QList<QByteArray> arguments{pathBytes, noneArgument.toUtf8()};
    for (const QString &argument : extraArgs)
        arguments << argument.toUtf8();

    // The new file gets everything back while it still waits beside the old one, so that whenever this
    // program ends, the file under its name has all of it: the old file until the rename, the new one after.
    ScriptRunOptions options;
    options.mergeStandardOutput = logOutput;
    options.timeLimit = ScriptRunner::timeLimitForFileSize(m_attributes.size);
    options.rewrittenFile = pathBytes;
    options.beforeReplacing = [this](const QByteArray &temporaryFile) {
        const QString newFile = pathFromNative(temporaryFile);
        if (!stillTheFileChecked(&m_refused) || !stillOpens(pathFromNative(writerPath()), newFile, &m_refused))
            return false;
        m_lost = giveBack(m_snapshot, m_attributes, newFile, m_path);
        if (m_lost.isEmpty()) {
            QString unreadable;
            m_given = AttributeSnapshot::take(newFile, &unreadable);
            if (!m_given)
                m_lost << unreadable;
        }
        return m_lost.isEmpty();
    };
    if (logOutput)
        ov_log("task params: %s", qUtf8Printable(describe(QStringList{m_path, noneArgument} + extraArgs)));

    // The rewrite puts a new file under the name: an item held open for the run is the old one after it.
    HeldItem::release(m_path);
    const ScriptResult result = writer.run(name, arguments, options);
    if (logOutput)
        systemLog(QStringLiteral("output: %1").arg(shownWithItsPath(result.output)));
    ov_log("terminationStatus: %d", result.exitStatus);
    if (!m_refused.isEmpty()) {
        systemLog(QStringLiteral("%1 was left as it was: %2").arg(m_path, m_refused));
        return false;
    }
    if (!m_lost.isEmpty()) {
        for (const QString &item : std::as_const(m_lost))
            ov_log("failed to restore %s", qUtf8Printable(item));
        systemLog(QStringLiteral("%1 was left as it was: its copy rewritten by %2.pl could not be given back: %3")
                      .arg(m_path, name, m_lost.join(QStringLiteral("; "))));
        return false;
    }
    if (!result.succeeded()) {
        // The writers' status for values the file has no place for; their message ends with the tags.
        static constexpr int notHeldStatus = 6;
        static const QByteArray notHeldLead = "cannot hold these tags: ";
        const qsizetype lead = result.output.lastIndexOf(notHeldLead);
        if (result.started && !result.timedOut && !result.signalled && result.exitStatus == notHeldStatus && lead >= 0) {
            const QByteArray names = result.output.mid(lead + notHeldLead.size()).split('\n').first();
            for (const QByteArray &tag : names.split(' '))
                if (!tag.isEmpty())
                    m_tagsNotHeld << QString::fromUtf8(tag);
        }
        if (!result.errorString.isEmpty())
            ov_log("%s: %s", qUtf8Printable(m_path), qUtf8Printable(shownWithItsPath(result.errorString.toUtf8())));
        if (!logOutput && !result.output.isEmpty())
            ov_log("%s", qUtf8Printable(shownWithItsPath(result.output.trimmed())));
        return false;
    }
    return true;
}

bool EmbeddedRewrite::verify()
{
    // The rename keeps what the new file was given, and a script with nothing to change leaves the file
    // alone (but may have moved its access date): whatever differs from what is due is put back.
    const AttributeSnapshot &due = m_given ? *m_given : m_snapshot;
    const std::optional<AttributeSnapshot> now = AttributeSnapshot::take(m_path);
    m_lost.clear();
    if (!now || *now != due)
        m_lost = due.restore(m_path);
    if (!m_lost.isEmpty()) {
        for (const QString &item : std::as_const(m_lost))
            ov_log("failed to restore %s", qUtf8Printable(item));
        systemLog(QStringLiteral("%1 was rewritten by %2.pl, but could not be given back: %3")
                      .arg(m_path, m_scriptName, m_lost.join(QStringLiteral("; "))));
        return false;
    }
    return true;
}

} // namespace varnelle
