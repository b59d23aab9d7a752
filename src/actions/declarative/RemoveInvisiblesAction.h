#pragma once

#include "actions/declarative/InvisibleItemClassifier.h"
#include "bricks/framework/ViewCaptures.h"
#include "bricks/variables/ClosureBackedVariable.h"
#include "core/actions/BaseAction.h"

#include <QPointer>

#include <memory>

namespace varnelle {

class ActionParameterStore;
class Assembly;
struct TrashResult;

// "remove invisibles": moves the invisible housekeeping items of the listed folders (.DS_Store,
// .localized, custom icon files, "._" AppleDouble files and, on request, every other dot-file) to the
// trash. Only items inside a listed folder move; kept invisible folders are searched further; nothing
// is reached through a symbolic link.
class RemoveInvisiblesAction : public BaseAction {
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
    ~RemoveInvisiblesAction() override;

    QString actionName() const override;
    bool shouldShowDataLossWarning() override { return true; }
    bool usesFlexibleView() override { return true; }
    QWidget *parameterView() override;
    void setParameterList(const QVariantMap &parameters) override;
    QString prepareWithInputContext(const QVariantMap &input) override;
    void batchWillStart() override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    std::optional<QString> completionSummary() override;

    RemoveInvisiblesOptions currentOptions() const;
    const RemoveInvisiblesTally &tally() const { return m_tally; }
    static QString summary(const RemoveInvisiblesTally &tally);
    // The line of one item that could not be moved: "• <name>: <reason>".
    static QString failureLine(const QString &name, const TrashResult &result);
    const ViewCaptures &captures() const { return V; }
    Q_INVOKABLE void showRemoveInvisiblesHelpURL();

private:
    void process(const QString &folder, const RemoveInvisiblesOptions &options, QStringList &failures);
    QWidget *buildParameterView();

    std::shared_ptr<ActionParameterStore> m_parameters;
    std::shared_ptr<ClosureBackedVariable<bool>> m_pDSStore;
    std::shared_ptr<ClosureBackedVariable<bool>> m_pLocalized;
    std::shared_ptr<ClosureBackedVariable<bool>> m_pIcon;
    std::shared_ptr<ClosureBackedVariable<bool>> m_pAppleDouble;
    std::shared_ptr<ClosureBackedVariable<bool>> m_pOtherUnix;
    std::shared_ptr<ClosureBackedVariable<bool>> m_pOtherHidden;
    std::shared_ptr<ClosureBackedVariable<bool>> m_pKeepDevItems;
    RemoveInvisiblesTally m_tally; // the worker thread's

    ViewCaptures V;
    std::shared_ptr<Assembly> m_paramAssembly;
    QPointer<QWidget> m_parameterView;
};

} // namespace varnelle
