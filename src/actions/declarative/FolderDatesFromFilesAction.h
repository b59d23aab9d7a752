#pragma once

#include "actions/declarative/FolderFilesDateScanner.h"
#include "actions/declarative/ParameterStoreAction.h"
#include "bricks/variables/ClosureBackedVariable.h"
#include "bricks/variables/RawRepresentation.h"
#include "bricks/variables/StraightVariable.h"

#include <QHash>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace varnelle {

template <> struct RawRepresentation<FolderFilesDateSource> : EnumerationRepresentation<FolderFilesDateSource, 0, 3> {};

// "folder dates from files": gives each folder of the list the creation and modification dates taken
// from the files inside it (earliest or latest of either kind, directly inside or in all subfolders),
// made consistent (never modified before created) before they are written. Files in the list are left
// alone.
class FolderDatesFromFilesAction : public ParameterStoreAction {
    Q_OBJECT
public:
    static constexpr const char *setCreationDateKey = "setCreationDate";
    static constexpr const char *setModificationDateKey = "setModificationDate";
    static constexpr const char *creationSourceKey = "creationSource";
    static constexpr const char *modificationSourceKey = "modificationSource";
    static constexpr const char *includeSubfoldersKey = "includeSubfolders";

    enum class Scope { directOnly = 0, allSubfolders = 1 };

    // The counts of one run.
    struct Tally {
        qint64 foldersSet = 0;
        qint64 foldersWithoutFiles = 0;
        qint64 foldersWithUnreadableSubfolders = 0;
    };

    FolderDatesFromFilesAction();

    QString actionName() const override;
    bool usesFlexibleView() override { return true; }
    bool doubleHeightRows() override { return true; }
    void activate(QObject *sender) override;
    QString prepareWithInputContext(const QVariantMap &input) override;
    void prepareParametersForPreview() override;
    void batchWillStart() override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    using BaseAction::addPreviewDataFor;
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;
    std::optional<QString> completionSummary() override;

    std::shared_ptr<ClosureBackedVariable<bool>> pSetCreation() const { return m_pSetCreation; }
    std::shared_ptr<ClosureBackedVariable<bool>> pSetModification() const { return m_pSetModification; }
    std::shared_ptr<ClosureBackedVariable<FolderFilesDateSource>> pCreationSource() const { return m_pCreationSource; }
    std::shared_ptr<ClosureBackedVariable<FolderFilesDateSource>> pModificationSource() const
    {
        return m_pModificationSource;
    }
    std::shared_ptr<ClosureBackedVariable<bool>> pIncludeSubfolders() const { return m_pIncludeSubfolders; }
    std::shared_ptr<ClosureBackedVariable<Scope>> scopeVariable() const { return m_scopeVariable; }
    // True once activate() switched folder processing on; the view then shows a notice.
    std::shared_ptr<StraightVariable<bool>> foldersSwitchedOn() const { return m_foldersSwitchedOn; }
    const Tally &tally() const { return m_tally; }

    // An existing folder (a link to one counts) that is no package.
    static bool isPlainFolder(const QString &path);
    // The folder's scan, made once per preview pass or run.
    FolderFilesDateScan scan(const QString &folder);
    // The dates to write (absent: keep the folder's), never a creation date after the modification date.
    std::pair<std::optional<Date>, std::optional<Date>> plannedDates(const FolderFilesDateScan &scan,
                                                                     std::optional<Date> currentCreation,
                                                                     std::optional<Date> currentModification) const;
    static std::optional<QString> tooltip(const std::optional<FolderFilesDatePick> &pick, const FolderFilesDateScan &scan);
    static QString summary(const Tally &tally);

protected:
    QWidget *buildParameterView() override;

private:
    std::shared_ptr<ClosureBackedVariable<bool>> m_pSetCreation;
    std::shared_ptr<ClosureBackedVariable<bool>> m_pSetModification;
    std::shared_ptr<ClosureBackedVariable<FolderFilesDateSource>> m_pCreationSource;
    std::shared_ptr<ClosureBackedVariable<FolderFilesDateSource>> m_pModificationSource;
    std::shared_ptr<ClosureBackedVariable<bool>> m_pIncludeSubfolders;
    std::shared_ptr<ClosureBackedVariable<Scope>> m_scopeVariable;
    std::shared_ptr<StraightVariable<bool>> m_foldersSwitchedOn;

    Tally m_tally; // the worker thread's
    std::mutex m_scanCacheLock;
    QHash<QString, FolderFilesDateScan> m_scanCache;
};

} // namespace varnelle
