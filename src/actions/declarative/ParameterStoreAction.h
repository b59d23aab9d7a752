#pragma once

#include "bricks/framework/ViewCaptures.h"
#include "bricks/variables/ClosureBackedVariable.h"
#include "core/actions/ActionParameterStore.h"
#include "core/actions/BaseAction.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace varnelle {

class Assembly;

// What the code-built actions with typed parameters share: their variables live in one parameter store
// over the base's dictionary (reloaded after stored parameters are loaded, so that an open view follows),
// and their parameter view is built once, on first request, and kept with its assembly.
class ParameterStoreAction : public BaseAction {
    Q_OBJECT
public:
    ~ParameterStoreAction() override;

    // The base's merge, then every variable re-reads its key.
    void setParameterList(const QVariantMap &parameters) override;
    QWidget *parameterView() override;
    // The views of the parameter view by capture name.
    ViewCaptures &captures() { return V; }

    // The input context's "inputPath" when it is text.
    static std::optional<QString> textInputPath(const QVariantMap &input);

protected:
    ActionParameterStore &parameters();
    // The variable of one parameter, made on first use and kept in `slot`: a Boolean, a text, or a type
    // stored as its raw value.
    std::shared_ptr<ClosureBackedVariable<bool>> booleanParameter(std::shared_ptr<ClosureBackedVariable<bool>> &slot,
                                                                  const char *key, bool defaultValue);
    std::shared_ptr<ClosureBackedVariable<QString>> stringParameter(std::shared_ptr<ClosureBackedVariable<QString>> &slot,
                                                                    const char *key, const QString &defaultValue);
    template <typename T>
    std::shared_ptr<ClosureBackedVariable<T>> rawParameter(std::shared_ptr<ClosureBackedVariable<T>> &slot, const char *key,
                                                           T defaultValue)
    {
        if (!slot)
            slot = parameters().raw(QString::fromLatin1(key), defaultValue);
        return slot;
    }
    // "proceed" for a text path that `applies` accepts, else "doesNotApply".
    QString proceedWhen(const QVariantMap &input, const std::function<bool(const QString &)> &applies);
    virtual QWidget *buildParameterView() = 0;
    // The parameter view once built; none before.
    QWidget *builtParameterView() const { return m_parameterView; }

    ViewCaptures V;
    std::shared_ptr<Assembly> m_paramAssembly;

private:
    std::shared_ptr<ActionParameterStore> m_parameters;
    QPointer<QWidget> m_parameterView;
};

// What the actions that rewrite files through ExifTool share: the writers are made ready when a run
// starts, a file's change may be handed over to run apart from the action, and the tool tips of the
// "supported" column speak of tag changes or of embedded timestamps.
class ExifToolWritingAction : public ParameterStoreAction {
    Q_OBJECT
public:
    enum class Writes { tags, embeddedTimestamps };
    explicit ExifToolWritingAction(Writes writes) : m_writes(writes) {}

    bool usesFlexibleView() override { return true; }
    void batchWillStart() override;
    std::function<void(QVariantMap &)> detachedExecution(const QVariantMap &input) override;
    QString confirmedCompatibleToolTipText() override;
    QString confirmedIncompatibleToolTipText() override;

private:
    Writes m_writes;
};

} // namespace varnelle
