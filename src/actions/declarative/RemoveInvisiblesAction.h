#pragma once

#include "actions/declarative/InvisibleItemClassifier.h"
#include "actions/declarative/ParameterStoreAction.h"
#include "bricks/variables/ClosureBackedVariable.h"

#include <memory>

namespace varnelle {

struct TrashResult;

// "remove invisibles": moves the invisible housekeeping items of the listed folders (.DS_Store,
// .localized, custom icon files, "._" AppleDouble files and, on request, every other dot-file) to the
// trash. Only items inside a listed folder move; kept invisible folders are searched further; nothing
// is reached through a symbolic link.
class RemoveInvisiblesAction : public ParameterStoreAction {
    Q_OBJECT
public:
    static constexpr const char *dsStoreKey = "dsstore";
    static constexpr const char *localizedKey = "localized";
    static constexpr const char *iconKey = "icon";
    static constexpr const char *appleDoubleKey = "appleDouble";
    static constexpr const char *otherUnixKey = "otherUnix";
    static constexpr const char *otherHiddenKey = "otherOS9";
    static constexpr const char *keepDevItemsKey = "keepDevItems";

    RemoveInvisiblesAction();

    QString actionName() const override;
    bool shouldShowDataLossWarning() override { return true; }
    bool usesFlexibleView() override { return true; }
    QString prepareWithInputContext(const QVariantMap &input) override;
    void batchWillStart() override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    std::optional<QString> completionSummary() override;

    RemoveInvisiblesOptions currentOptions() const;
    const RemoveInvisiblesTally &tally() const { return m_tally; }
    static QString summary(const RemoveInvisiblesTally &tally);
    // The line of one item that could not be moved: "• <name>: <reason>".
    static QString failureLine(const QString &name, const TrashResult &result);
    Q_INVOKABLE void showRemoveInvisiblesHelpURL();

protected:
    QWidget *buildParameterView() override;

private:
    // Walks one folder; every item it moves away is added to `moved`.
    void process(const QString &folder, const RemoveInvisiblesOptions &options, QStringList &failures,
                 QStringList &moved);

    std::shared_ptr<ClosureBackedVariable<bool>> m_pDSStore;
    std::shared_ptr<ClosureBackedVariable<bool>> m_pLocalized;
    std::shared_ptr<ClosureBackedVariable<bool>> m_pIcon;
    std::shared_ptr<ClosureBackedVariable<bool>> m_pAppleDouble;
    std::shared_ptr<ClosureBackedVariable<bool>> m_pOtherUnix;
    std::shared_ptr<ClosureBackedVariable<bool>> m_pOtherHidden;
    std::shared_ptr<ClosureBackedVariable<bool>> m_pKeepDevItems;
    RemoveInvisiblesTally m_tally; // the worker thread's
};

} // namespace varnelle
