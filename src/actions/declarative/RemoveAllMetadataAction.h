#pragma once

#include "bricks/framework/ViewCaptures.h"
#include "bricks/variables/ClosureBackedVariable.h"
#include "core/actions/BaseAction.h"

#include <QPointer>

#include <memory>

namespace varnelle {

class ActionParameterStore;
class Assembly;

// "strip metadata": removes all embedded metadata from every image and movie of a format that can be
// stripped, keeping the ICC colour profile when asked ("preserveICCProfile", on by default).
class RemoveAllMetadataAction : public BaseAction {
    Q_OBJECT
public:
    static constexpr const char *preserveICCKey = "preserveICCProfile";

    RemoveAllMetadataAction();
    ~RemoveAllMetadataAction() override;

    QString actionName() const override;
    void setParameterList(const QVariantMap &parameters) override;
    bool shouldShowDataLossWarning() override { return true; }
    bool usesFlexibleView() override { return true; }
    QString confirmedCompatibleToolTipText() override;
    QString confirmedIncompatibleToolTipText() override;
    QString prepareWithInputContext(const QVariantMap &input) override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    using BaseAction::addPreviewDataFor;
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;
    QWidget *parameterView() override;

    std::shared_ptr<ClosureBackedVariable<bool>> pPreserveICC();

private:
    ActionParameterStore &parameters();
    QWidget *buildParameterView();

    std::shared_ptr<ActionParameterStore> m_parameters;
    std::shared_ptr<ClosureBackedVariable<bool>> m_preserveICC;
    ViewCaptures V;
    std::shared_ptr<Assembly> m_paramAssembly;
    QPointer<QWidget> m_parameterView;
};

} // namespace varnelle
