#pragma once

#include <QString>
#include <QVariantMap>

namespace varnelle {

class WholeChange;

// Output-context keys through which an action reports a failed file to the per-file loop.
namespace outputkeys {
inline constexpr const char *errorTitle = "error title";
inline constexpr const char *errorMessage = "error message";
inline constexpr const char *errorPath = "error path";
} // namespace outputkeys

// The words for a failed file and for the preview's support tool tips, and the tokens an action
// answers from prepareWithInputContext. Reading constants and writing into a caller-owned context
// makes it safe from any thread.
class ErrorMessageHelper {
public:
    static ErrorMessageHelper &shared();

    static constexpr const char *ASK_ABOUT_INCONSISTENT_DATE = "askUserAboutInconsistentDates";
    static constexpr const char *ASK_ABOUT_MOD_DATE_IN_THE_FUTURE = "askUserAboutModificationDateInTheFuture";
    static constexpr const char *ASK_ABOUT_CR_DATE_IN_THE_FUTURE = "askUserAboutCreationDateInTheFuture";
    static constexpr const char *DO_NOT_ASK_AND_PROCEED = "proceed";
    static constexpr const char *DO_NOT_ASK_BECAUSE_IT_DOES_NOT_APPLY = "doesNotApply";

    void addFileSystemDatesInFutureMessage(const QString &path, QVariantMap &context) const;
    void addFileSystemDatesBefore1972Message(const QString &path, QVariantMap &context) const;
    void addGenericFileSystemDateError(const QString &path, QVariantMap &context) const;
    // The item was moved, renamed or deleted after it was listed.
    void addItemNoLongerExistsError(const QString &path, QVariantMap &context) const;
    // A folder on the way to the item is no longer the folder its scan found (a link was put there).
    void addFolderReplacedError(const QString &path, QVariantMap &context) const;
    // A date change that keeps part of the item's current date, which could not be read.
    void addCurrentDateUnreadableError(const QString &path, QVariantMap &context) const;
    void addCannotForceUpdateError(const QString &path, QVariantMap &context) const;
    void addGenericCannotChangeFileFlagError(const QString &path, QVariantMap &context) const;
    void addExifDateCouldNotBeChangedError(const QString &path, QVariantMap &context) const;
    // The embedded tags, GPS or location data of a supported file could not be changed.
    void addTagsCouldNotBeChangedError(const QString &path, QVariantMap &context) const;
    // The action's stored settings cannot be used (a hand-edited settings file or droplet); `problem` says
    // which setting and why. Nothing was written.
    void addInvalidSettingError(const QString &path, const QString &problem, QVariantMap &context) const;
    // The source of the new date gives none for the item (`reason` says why); nothing was written.
    void addNoSourceDateError(const QString &path, const QString &reason, QVariantMap &context) const;
    // The amount entered moves a date of the item beyond the years the calendar counts: the file-date error
    // or, with `embedded`, the embedded-date error, saying so. None of the item's dates was written.
    void addDateOutsideCalendarError(const QString &path, bool embedded, QVariantMap &context) const;
    // Adds what the file system or the writer said to the message already in the context.
    static void appendErrorDetail(const QString &detail, QVariantMap &context);
    // After the item's error: undoes `change` (none: nothing to undo) and, when the writes made before the
    // failure could not be undone, adds that to the error, and why.
    static void undoAfterFailure(WholeChange *change, QVariantMap &context);
    // An action answered its prepare step with a token that is none of the five above.
    void addUnknownPrepareAnswerError(const QString &path, const QString &token, QVariantMap &context) const;

    QString confirmedCompatibleToolTipForTagChanges() const;
    QString confirmedIncompatibleToolTipForTagChanges() const;
    QString confirmedCompatibleToolTipForEXIFWriting() const;
    QString confirmedIncompatibleToolTipForEXIFWriting() const;

private:
    ErrorMessageHelper() = default;
};

} // namespace varnelle
