/*
 * Builds the texts for items an action could not process and puts them into the caller's output
 * context under the title, message and path keys. The add… methods go through one local function
 * that translates the texts, fills file name and folder into the title and replaces any error
 * already stored. Details are therefore appended afterwards: first the error, then
 * appendErrorDetail() or undoAfterFailure(). The object holds no data, so the context passed in is
 * the only thing changed, and the tool-tip methods just return translated text.
 */
#include "core/actions/ErrorMessageHelper.h"

#include "metadata/writers/WholeChange.h"
#include "shell/text/StringUtilities.h"

#include <QCoreApplication>

namespace varnelle {

namespace {

// Shared by the force-update and file-flag errors. The macro only marks the text for the
// translation tools; the lookup happens in write(), so the language in use at the time of the
// error applies.
const char *const accessRightsMessage = QT_TRANSLATE_NOOP(
    "App", "You may not have sufficient access rights to perform this operation, the file may be locked, you may "
           "try to perform this operation on a non-APFS or HFS+ file system or a read-only medium.");

// The title names the file and, where the format has a second placeholder, its folder.
void write(const QString &path, QVariantMap &context, const char *titleFormat, const char *message)
{
    // "/Photos/a.jpg" splits into "a.jpg" and "/Photos". For "/a.jpg" the folder part comes out
    // empty, so the root is put in by hand below; a bare "a.jpg" keeps an empty folder.
    QString fileName = path.section(QLatin1Char('/'), -1);
    QString folder = path.section(QLatin1Char('/'), 0, -2);
    if (folder.isEmpty() && path.startsWith(QLatin1Char('/')))
        folder = QStringLiteral("/");
    QString title = QCoreApplication::translate("App", titleFormat);
    // Counted on the translated title and before the name goes in. Counted later, a name such as
    // "a%@.jpg" would make a title with one placeholder look as if it had two. Name and folder are
    // filled in by position, so a translation has to mention the file before the folder.
    const bool twoPlaces = title.count(QLatin1String("%@")) >= 2;
    // Fill placeholders one at a time, so a "%@" inside a file name is never taken for a placeholder.
    const int first = title.indexOf(QLatin1String("%@"));
    if (first >= 0) {
        title.replace(first, 2, fileName);
        if (twoPlaces) {
            // The search resumes behind the inserted name. In "The file '%@' at '%@' no longer
            // exists." the first placeholder is at 10; with the seven characters of "a%@.jpg" the
            // search starts at 17 and finds the folder's place, not the one inside the name.
            const int second = title.indexOf(QLatin1String("%@"), first + fileName.size());
            if (second >= 0)
                title.replace(second, 2, folder);
        }
    }
    // A title is one line: a line break in a name ("Icon\r") shows as a mark.
    context.insert(QString::fromLatin1(outputkeys::errorTitle), withVisibleLineBreaks(title));
    context.insert(QString::fromLatin1(outputkeys::errorMessage), QCoreApplication::translate("App", message));
    // The path is stored unaltered, unlike the title, so it can still be used to find the item.
    context.insert(QString::fromLatin1(outputkeys::errorPath), path);
}

} // namespace

ErrorMessageHelper &ErrorMessageHelper::shared()
{
    // Created on first use, which C++ makes thread-safe, and deliberately not deleted, so the
    // reference stays valid even while static objects are destroyed at exit.
    static ErrorMessageHelper *instance = new ErrorMessageHelper();
    return *instance;
}

void ErrorMessageHelper::addFileSystemDatesInFutureMessage(const QString &path, QVariantMap &context) const
{
    // The macros must name the same context, "App", that write() uses for its lookup; with another
    // one the translation would not be found and the English text would appear.
    write(path, context,
          QT_TRANSLATE_NOOP("App", "An attempt was made to change the file date of '%@' at '%@' to a date in the future."),
          QT_TRANSLATE_NOOP("App", "macOS considers file creation or modification dates in the future to be inconsistent. "
                                   "It will generally refuse to set them and the Finder is prone to 'correcting' them when "
                                   "it finds them."));
}

void ErrorMessageHelper::addFileSystemDatesBefore1972Message(const QString &path, QVariantMap &context) const
{
    write(path, context,
          QT_TRANSLATE_NOOP("App", "An attempt was made to change the file date of '%@' at '%@' to a date before 1972."),
          QT_TRANSLATE_NOOP("App", "Unix-based operating systems, such as macOS and their associated file systems, are "
                                   "generally not designed to work with file dates before 1972. This is because they store "
                                   "the date as the number of microseconds from a reference date. Dates before 1972 may "
                                   "not 'stick' properly and macOS will generally refuse to set them as well."));
}

void ErrorMessageHelper::addGenericFileSystemDateError(const QString &path, QVariantMap &context) const
{
    // Also the base text for addDateOutsideCalendarError(), which adds its own paragraph, so the
    // wording has to fit that case too.
    write(path, context, QT_TRANSLATE_NOOP("App", "Could not change the date of file '%@' at '%@'."),
          QT_TRANSLATE_NOOP("App", "You may not have sufficient access rights to perform this operation or you may attempt "
                                   "to change the date to an illegal value. Please note the comments in the dialog "
                                   "concerning inconsistent values."));
}

void ErrorMessageHelper::addItemNoLongerExistsError(const QString &path, QVariantMap &context) const
{
    write(path, context, QT_TRANSLATE_NOOP("App", "The file '%@' at '%@' no longer exists."),
          QT_TRANSLATE_NOOP("App", "It was moved, renamed or deleted after it was added to the list, so it could not "
                                   "be processed."));
}

void ErrorMessageHelper::addFolderReplacedError(const QString &path, QVariantMap &context) const
{
    write(path, context, QT_TRANSLATE_NOOP("App", "The file '%@' at '%@' can no longer be reached safely."),
          QT_TRANSLATE_NOOP("App", "A folder on the way to it was replaced by a symbolic link or another item after it "
                                   "was added to the list. Links put in its place are never followed, so nothing was "
                                   "changed there."));
}

void ErrorMessageHelper::addCurrentDateUnreadableError(const QString &path, QVariantMap &context) const
{
    write(path, context, QT_TRANSLATE_NOOP("App", "Could not read the current date of file '%@' at '%@'."),
          QT_TRANSLATE_NOOP("App", "The new date is made from a date the item has now, which could not be read. The "
                                   "item may have been moved or deleted, you may not have access to it, or it has no "
                                   "such date. It was left unchanged."));
}

void ErrorMessageHelper::addCannotForceUpdateError(const QString &path, QVariantMap &context) const
{
    // The title has a single placeholder, which receives the file name; the folder is not shown,
    // though the full path is still in the context.
    write(path, context, QT_TRANSLATE_NOOP("App", "Could not force update the file at %@."), accessRightsMessage);
}

void ErrorMessageHelper::addGenericCannotChangeFileFlagError(const QString &path, QVariantMap &context) const
{
    write(path, context, QT_TRANSLATE_NOOP("App", "Could not change the file flag of %@."), accessRightsMessage);
}

void ErrorMessageHelper::addExifDateCouldNotBeChangedError(const QString &path, QVariantMap &context) const
{
    // The message already consists of paragraphs divided by blank lines, the same separator
    // appendErrorDetail() uses, so an added detail reads as one more paragraph.
    write(path, context,
          QT_TRANSLATE_NOOP("App", "Could not change the embedded timestamp(s) of file '%@' at '%@'."),
          QT_TRANSLATE_NOOP("App", "The program should have been able to change the timestamp(s) embedded in this type of "
                                   "file, but an error occurred.\n\nCheck that you have write access to the file and that "
                                   "the file is not locked. It may be corrupted or contain errors.\n\nIf this file comes "
                                   "from an exotic or very recent camera, it is possible that the manufacturer has made "
                                   "changes to the file format that this program does not yet support. If you feel that "
                                   "this may be the case, please contact us and send us a sample file so that we can "
                                   "investigate."));
}

void ErrorMessageHelper::addTagsCouldNotBeChangedError(const QString &path, QVariantMap &context) const
{
    write(path, context, QT_TRANSLATE_NOOP("App", "Could not change the embedded tags of file '%@' at '%@'."),
          QT_TRANSLATE_NOOP("App", "The program should have been able to change the tags embedded in this type of file, "
                                   "but an error occurred.\n\nCheck that you have write access to the file and its "
                                   "folder and that the file is not locked. It may be corrupted or contain errors."));
}

void ErrorMessageHelper::addInvalidSettingError(const QString &path, const QString &problem, QVariantMap &context) const
{
    // Called for the title and path; the message it stores is replaced by the next insert. The
    // order matters, because a later write() would wipe out the composed message.
    write(path, context, QT_TRANSLATE_NOOP("App", "The settings of the action cannot be used for '%@' at '%@'."), "");
    // `problem` is put in as passed, without a translation lookup, and is followed by a space and
    // the fixed advice. It should therefore be a finished sentence in the user's language.
    context.insert(QString::fromLatin1(outputkeys::errorMessage),
                   problem + QLatin1Char(' ')
                       + QCoreApplication::translate("App", "The item was left unchanged. Choose the setting again in "
                                                            "the action's parameters."));
}

void ErrorMessageHelper::addNoSourceDateError(const QString &path, const QString &reason, QVariantMap &context) const
{
    // Works like addInvalidSettingError(): title and path first, then `reason` and the fixed
    // sentence replace the message.
    write(path, context, QT_TRANSLATE_NOOP("App", "No new date was found for file '%@' at '%@'."), "");
    context.insert(QString::fromLatin1(outputkeys::errorMessage),
                   reason + QLatin1Char(' ')
                       + QCoreApplication::translate("App", "The item was skipped and left unchanged."));
}

void ErrorMessageHelper::addDateOutsideCalendarError(const QString &path, bool embedded, QVariantMap &context) const
{
    if (embedded)
        addExifDateCouldNotBeChangedError(path, context);
    else
        addGenericFileSystemDateError(path, context);
    // Has to follow the branch above, since either call overwrites the message. The result is the
    // general error text, a blank line and this explanation.
    appendErrorDetail(QCoreApplication::translate("App", "Moved by the amount entered, the date would lie beyond the "
                                                         "years the calendar counts. None of the item's dates was "
                                                         "changed."),
                      context);
}

void ErrorMessageHelper::undoAfterFailure(WholeChange *change, QVariantMap &context)
{
    // undo() runs here, as part of the condition, and is skipped for a null change. When it
    // succeeds the context stays untouched, so the user sees just the original error.
    if (!change || change->undo())
        return;
    // Call this after the add… method for the failure: an error written later would replace the
    // message and lose the notice that the item is partly changed. problem() is read after undo()
    // has failed.
    appendErrorDetail(QCoreApplication::translate("App", "Some of the item's changes were made before the failure "
                                                         "and could not be undone (%1).")
                          .arg(change->problem()),
                      context);
}

void ErrorMessageHelper::appendErrorDetail(const QString &detail, QVariantMap &context)
{
    // An empty detail returns early, so callers can pass on a text that may be empty without
    // leaving a dangling blank line.
    if (detail.isEmpty())
        return;
    const QString key = QString::fromLatin1(outputkeys::errorMessage);
    const QString message = context.value(key).toString();
    // "A" and "B" become "A", a blank line, then "B". If the key is missing or empty, the detail
    // becomes the whole message. Title and path are not set here, so a detail alone does not make
    // a complete error.
    context.insert(key, message.isEmpty() ? detail : message + QStringLiteral("\n\n") + detail);
}

void ErrorMessageHelper::addUnknownPrepareAnswerError(const QString &path, const QString &token, QVariantMap &context) const
{
    write(path, context, QT_TRANSLATE_NOOP("App", "Could not process '%@' at '%@'."),
          QT_TRANSLATE_NOOP("App", "The action could not decide how to process this item, so it was left unchanged."));
    // Reads back the translated message and adds the raw token, so "maybe" ends the text with
    // ("maybe"). It stays on the same line, whereas appendErrorDetail() would start a new
    // paragraph.
    context.insert(QString::fromLatin1(outputkeys::errorMessage),
                   context.value(QString::fromLatin1(outputkeys::errorMessage)).toString() + QStringLiteral(" (\"")
                       + token + QStringLiteral("\")"));
}

QString ErrorMessageHelper::confirmedCompatibleToolTipForTagChanges() const
{
    // The four tool tips are looked up under an empty context, not "App". The context is part of
    // the translation key, so changing it here without changing the translation files would leave
    // the tip in English.
    return QCoreApplication::translate("", "Tag changes are supported for this file format.");
}

QString ErrorMessageHelper::confirmedIncompatibleToolTipForTagChanges() const
{
    return QCoreApplication::translate("", "Tag changes are not supported for this file format.");
}

QString ErrorMessageHelper::confirmedCompatibleToolTipForEXIFWriting() const
{
    return QCoreApplication::translate("", "EXIF timestamp writing is supported for this file format.");
}

QString ErrorMessageHelper::confirmedIncompatibleToolTipForEXIFWriting() const
{
    return QCoreApplication::translate("", "EXIF timestamp writing is currently not supported for this file format.");
}

} // namespace varnelle
