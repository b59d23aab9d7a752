#pragma once

#include "actions/advanced/AdvancedDateTimeParameters.h"
#include "actions/advanced/TimestampDefinitions.h"
#include "bricks/variables/EndOfLifeBag.h"
#include "core/actions/ActionContract.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace varnelle {

class EmbeddedDateExtractor;
class Node;
class Unbindable;
struct DateMutationPlan;
struct DateSource;
struct DateAdjustment;

// "advanced date time": takes a date from one of twenty sources, changes it (keep, add, subtract, or
// increment by the item's place in the list) and writes it to any of the file dates and embedded dates the
// user picks. One plan per item serves both the preview row and the run, so the preview shows what is
// written.
//
// Parameters live in typed variables (parameters()), which the panel binds its controls to and which are
// written on the main thread only. A preview pass or a run plans with one immutable copy of them, taken from
// the pass's or the run's parameter snapshot, together with its own file-name date reader and its own
// current time.
class AdvancedDateTimeAction : public QObject, public Action {
    Q_OBJECT
public:
    static constexpr const char *name = "advanced date time";
    // Layout of the panel.
    static constexpr double leftInset = 88.0;
    static constexpr double rightInset = -21.0;
    static constexpr double topInset = 8.0;
    static constexpr double bottomInset = 8.0;
    static constexpr double fieldDelta = 100.0;
    static constexpr double fieldWidth = 40.0;

    AdvancedDateTimeAction();
    ~AdvancedDateTimeAction() override;

    AdvancedDateTimeParameters &parameters() { return m_parameters; }
    const AdvancedDateTimeParameters &parameters() const { return m_parameters; }
    // Whether the current file-name pattern can be read; follows each rebuild of the reader, on the main
    // thread.
    const std::shared_ptr<StraightVariable<bool>> &isValid() const { return m_isValid; }
    // The panel's control bindings; unbound when the action goes away.
    std::vector<std::shared_ptr<Unbindable>> &bindings() { return m_bindings; }
    EndOfLifeBag &endOfLifeBag() { return *m_endOfLifeBag; }

    const TimestampDefinitions &timestampDefinitions() const { return m_timestampDefinitions; }
    const std::map<SourceModeType, TimestampKind> &timestampKindBySourceMode() const
    {
        return m_timestampKindBySourceMode;
    }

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
    // The panel; built on first use and kept while the action lives.
    QWidget *parameterView() override;
    bool usesFlexibleView() override;
    std::vector<KeyValueObservation> registerObserverForAllValues(const KeyValueChangeCallback &observer) override;
    void addPreviewDataFor(const QString &path, QVariantMap &row, QVariantMap &context) override;

    // KeyValueObservable: told on the main thread when a parameter changes that needs a new preview.
    KeyValueObservation observeKey(const QString &key, KeyValueChangeCallback callback) override;

    // The item's plan with the settings this thread plans with (its pass's or run's, else the current ones).
    DateMutationPlan buildMutationPlan(const QString &path, Node &node, qint64 sortingRank);
    // The path of the item of the same name in the other folder tree, or none.
    std::optional<QString> findMatchingFileInSourceHierarchy(const QString &destinationPath);
    TimestampReadContext timestampReadContext(const QString &path, Node &node);
    // The settings this thread plans with.
    AdvancedDateTimeSettings planningSettings();

private:
    // What one pass or run plans with.
    struct PlanningState;
    // This thread's state, built anew when the parameters it reads (its snapshot, else the current ones)
    // differ from those it was built from.
    std::shared_ptr<const PlanningState> planningState();
    // Replaces this thread's state with a fresh one (new reader, new current time).
    std::shared_ptr<const PlanningState> renewPlanningState();
    std::shared_ptr<const PlanningState> makePlanningState(const QVariantMap &storedForm, Date now);
    std::shared_ptr<const PlanningState> storePlanningState(std::shared_ptr<const PlanningState> state);
    QVariantMap currentStoredForm() const;

    TimestampReadContext timestampReadContext(const QString &path, Node &node, Date now);
    DateSource dateSource(const PlanningState &state) const;
    DateMutationPlan buildMutationPlan(const PlanningState &state, const QString &path, Node &node, qint64 sortingRank);
    QString missingDateReason(const PlanningState &state, const QString &path, Node &node) const;
    static bool applyFileSystemWrites(const DateMutationPlan &plan, const QString &path, QString *error);

    void parameterDidChange(const char *key);
    void requestPreview(const char *key);
    void handSortOrdersToDataModel(bool incrementMode, bool resetOtherwise);

    AdvancedDateTimeParameters m_parameters;
    std::shared_ptr<StraightVariable<bool>> m_isValid;
    std::vector<std::shared_ptr<Unbindable>> m_bindings;
    const TimestampDefinitions m_timestampDefinitions;
    const std::map<SourceModeType, TimestampKind> m_timestampKindBySourceMode;
    KeyValueObserverList m_observers;
    bool m_listenersInstalled = false;

    // The stored form of the current parameters, for threads that plan without a snapshot; and per planning
    // thread the state its current pass or run plans with.
    mutable std::mutex m_stateMutex;
    QVariantMap m_published;
    std::map<Qt::HANDLE, std::shared_ptr<const PlanningState>> m_states;

    // The panel, made by parameterView().
    QPointer<QWidget> m_parameterWall;
    std::shared_ptr<void> m_panel;

    // Last: released first, so the bindings are undone while the variables still exist.
    std::unique_ptr<EndOfLifeBag> m_endOfLifeBag;
};

} // namespace varnelle
