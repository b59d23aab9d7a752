#pragma once

#include "actions/declarative/ParameterStoreAction.h"
#include "bricks/variables/ClosureBackedVariable.h"
#include "bricks/variables/RawRepresentation.h"
#include "platform/Date.h"

#include <memory>
#include <optional>

namespace varnelle {

// "file dates from folder": gives each listed item the creation and/or modification date of the folder
// that holds it, made consistent first (a file cannot be modified before it was created).
class FileDatesFromFolderAction : public ParameterStoreAction {
    Q_OBJECT
public:
    enum class FolderDateSource : qint64 { folderCreationDate = 0, folderModificationDate = 1 };

    static constexpr const char *setCreationKey = "setCreationDate";
    static constexpr const char *setModificationKey = "setModificationDate";
    static constexpr const char *creationSourceKey = "creationSource";
    static constexpr const char *modificationSourceKey = "modificationSource";

    struct Dates {
        std::optional<Date> creation;
        std::optional<Date> modification;
        bool operator==(const Dates &) const = default;
    };
    // The dates to write (none: keep the current one). `folder` and `current` are the folder's and the
    // item's dates; the planned dates are made consistent: a creation date later than the modification date
    // pulls the modification date up to it when the creation date is being set, else (only the modification
    // date is set) moves the creation date back to the new modification date. With neither set, nothing.
    static Dates plan(bool setCreation, FolderDateSource creationSource, bool setModification,
                      FolderDateSource modificationSource, const Dates &folder, const Dates &current);

    FileDatesFromFolderAction();

    QString actionName() const override;
    bool usesFlexibleView() override { return true; }
    bool doubleHeightRows() override { return true; }
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    using BaseAction::addPreviewDataFor;
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;

    std::shared_ptr<ClosureBackedVariable<bool>> pSetCreation();
    std::shared_ptr<ClosureBackedVariable<bool>> pSetModification();
    std::shared_ptr<ClosureBackedVariable<FolderDateSource>> pCreationSource();
    std::shared_ptr<ClosureBackedVariable<FolderDateSource>> pModificationSource();

protected:
    QWidget *buildParameterView() override;

private:
    Dates planFor(const Dates &folder, const Dates &current);

    std::shared_ptr<ClosureBackedVariable<bool>> m_setCreation;
    std::shared_ptr<ClosureBackedVariable<bool>> m_setModification;
    std::shared_ptr<ClosureBackedVariable<FolderDateSource>> m_creationSource;
    std::shared_ptr<ClosureBackedVariable<FolderDateSource>> m_modificationSource;
};

template <>
struct RawRepresentation<FileDatesFromFolderAction::FolderDateSource>
    : EnumerationRepresentation<FileDatesFromFolderAction::FolderDateSource, 0, 1> {};

} // namespace varnelle
