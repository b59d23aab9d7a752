#pragma once

#include "actions/declarative/ParameterStoreAction.h"
#include "bricks/variables/ClosureBackedVariable.h"

#include <memory>

namespace varnelle {

// "strip metadata": removes all embedded metadata from every image and movie of a format that can be
// stripped, keeping the ICC colour profile when asked ("preserveICCProfile", on by default).
class RemoveAllMetadataAction : public ExifToolWritingAction {
    Q_OBJECT
public:
    static constexpr const char *preserveICCKey = "preserveICCProfile";

    RemoveAllMetadataAction();

    QString actionName() const override;
    bool shouldShowDataLossWarning() override { return true; }
    QString prepareWithInputContext(const QVariantMap &input) override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    using BaseAction::addPreviewDataFor;
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;

    std::shared_ptr<ClosureBackedVariable<bool>> pPreserveICC();

protected:
    QWidget *buildParameterView() override;

private:
    std::shared_ptr<ClosureBackedVariable<bool>> m_preserveICC;
};

} // namespace varnelle
