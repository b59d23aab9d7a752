#pragma once

#include "core/actions/ActionContract.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <mutex>

namespace varnelle {

// The default implementation of the action contract. Every parameter lives in one dictionary that
// is read and written by key, so bindings, observation and persistence work on any key without
// per-key code. Writes happen on the main thread; a preview pass or a run reads a snapshot
// (ParameterSnapshotScope), and a mutex keeps any other stray read from tearing a write.
class BaseAction : public QObject, public Action {
    Q_OBJECT
public:
    // Derived key announced around every single-key write: the action's pop-up title.
    static constexpr const char *userDescriptionKey = "userDescription";
    static constexpr const char *activeKey = "active";

    BaseAction();
    ~BaseAction() override;

    // ActionStorage
    QString actionName() const override;
    QVariantMap parameterList() const override;
    QVariantMap defaultParameters() const override;
    void setParameterList(const QVariantMap &parameters) override;

    // ActionBackend
    QString prepareWithInputContext(const QVariantMap &input) override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    void batchWillStart() override;
    std::optional<QString> completionSummary() override;

    // ActionFrontend
    void prepareParametersForPreview() override;
    bool shouldShowDataLossWarning() override;
    bool doubleHeightRows() override;
    QString confirmedCompatibleToolTipText() override;
    QString confirmedIncompatibleToolTipText() override;
    void activate(QObject *sender) override;
    void validateNow() override;
    bool shouldApplyCurrentSettingsProceedGivenInputControls() override;
    QWidget *parameterView() override;
    bool usesFlexibleView() override;
    std::vector<KeyValueObservation> registerObserverForAllValues(const KeyValueChangeCallback &observer) override;
    void addPreviewDataFor(const QString &path, QVariantMap &row, QVariantMap &context) override;

    // KeyValueObservable: callbacks run on the writing thread after the write.
    KeyValueObservation observeKey(const QString &key, KeyValueChangeCallback callback) override;

    // The older four-argument preview form: passes the input context on.
    virtual void addPreviewDataFor(const QString &path, QVariantMap &row, QVariantMap &inputContext,
                                   QVariantMap &outputContext);
    // Writes the row's "name" (last component) and "absolute_path" (enclosing folder).
    virtual void addPreviewDataFor(const QString &path, QVariantMap &row);
    // The hook in which an action reads its parameters before work.
    virtual void prepareParameters();
    virtual void update(QObject *sender);
    // For an action whose execution needs nothing its prepare found: the execution itself as a task that
    // the run may hand over (detachedExecution).
    std::function<void(QVariantMap &)> executionAsItIs(const QVariantMap &input);
    // The per-file hooks of classic actions.
    virtual void perform(const QString &path);
    virtual void perform(const QString &path, QVariantMap &outputContext);
    // False keeps the action from becoming the registry's last created action.
    virtual bool shouldRegisterWithActionList() const;

    // Parameter access by key.
    QString limitTextFieldInputTo1Character(const QString &key);
    QString getParamString(const QString &key) const;
    qint64 getParamInt(const QString &key, qint64 defaultValue) const;
    // Fills a key that has no value yet; no notification.
    void registerDefaultParameterValue(const QVariant &value, const QString &key);
    QVariant parameterValueForKey(const QString &key) const;
    // A write with notifications. An invalid QVariant is "no value": a string parameter becomes "",
    // a number 0, an absent key stays absent, anything else keeps its value (with a log line).
    void setParameterValue(const QVariant &value, const QString &key);
    // Key-value coding write (bindings); same rules and notifications as setParameterValue. Subclasses
    // with derived keys answer them here too, so that a binding reaches them like any parameter.
    virtual void setValue(const QVariant &value, const QString &key);
    virtual QVariant value(const QString &key) const;

    QString userDescription() const;
    void setUserDescription(const QString &) {}
    QString description() const;

    QWidget *previewView() const;
    QObject *getPreviewController() const { return m_previewController; }
    void setParameterViewWidget(QWidget *view);
    void setPreviewView(QWidget *view);
    void setPreviewController(QObject *controller) { m_previewController = controller; }
    void setFirstTextField(QWidget *field);

protected:
    // Tells the observers of the key (for subclasses with derived keys).
    void didChangeValueForKey(const QString &key);
    // Replaces the whole dictionary without notifications (resets to defaults).
    void replaceParameters(const QVariantMap &parameters);
    // Writes one key without notifications.
    void storeWithoutNotification(const QVariant &value, const QString &key);

private:
    // The dictionary this thread reads: its snapshot during a pass or a run, else the live one.
    QVariantMap readableParameters() const;
    void ensureInitialized() const;
    // False when the value was refused (no value for a key holding neither string nor number).
    bool writeWithMissingValueRule(const QVariant &value, const QString &key);

    mutable std::recursive_mutex m_mutex;
    mutable QVariantMap m_dic;
    mutable bool m_initialized = false;
    // Widgets, held as objects so that this header needs no widget declarations.
    QPointer<QObject> m_previewView;
    QPointer<QObject> m_parameterView;
    QPointer<QObject> m_previewController;
    QPointer<QObject> m_firstTextField;
    KeyValueObserverList m_observers;
};

} // namespace varnelle
