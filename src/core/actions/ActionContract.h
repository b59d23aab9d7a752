#pragma once

#include "platform/defaults/KeyValueObservable.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QObject;
class QWidget;

namespace varnelle {

class Action;

// Keys of the per-file contexts that every action reads.
namespace contextkeys {
inline constexpr const char *inputPath = "inputPath";
inline constexpr const char *fileManager = "file manager";
inline constexpr const char *root = "root";
inline constexpr const char *name = "name";
inline constexpr const char *counter = "counter";
inline constexpr const char *node = "node";
inline constexpr const char *session = "session";
} // namespace contextkeys

// The run's dictionary under "session": one per Apply run, shared by all its items, for state an action
// keeps for the run.
using ProcessingSession = std::shared_ptr<QVariantMap>;

// Entries of the run's session that the processing loop reads too.
namespace sessionkeys {
// A list of paths: the items the run itself moved away (to the trash).
inline constexpr const char *removedItems = "removed items";
} // namespace sessionkeys

// Records in the session of the input context that the run moved these items away: they, and everything
// inside them, are then gone as the run meant them to be, not since they were listed.
void recordRemovedItems(const QVariantMap &input, const QStringList &paths);
// Whether the run of this session moved the item, or a folder holding it, away.
bool removedByThisRun(const QVariantMap &session, const QString &path);

// Persisted state of an action or a settings holder.
class ActionStorage {
public:
    virtual ~ActionStorage() = default;
    virtual QString actionName() const = 0;
    // A copy of every parameter (property-list values only, for real actions).
    virtual QVariantMap parameterList() const = 0;
    // A fresh dictionary on every call.
    virtual QVariantMap defaultParameters() const = 0;
    // Merges: keys absent from the argument keep their values.
    virtual void setParameterList(const QVariantMap &parameters) = 0;
};

// Processing of one file at a time, on the processing worker thread.
class ActionBackend : public virtual ActionStorage {
public:
    // "proceed", "doesNotApply" or a question token (ErrorMessageHelper).
    virtual QString prepareWithInputContext(const QVariantMap &input) = 0;
    // Failures go into the output context ("error title", "error message", "error path"), never thrown.
    virtual void executeWithInputContext(const QVariantMap &input, QVariantMap &output) = 0;
    virtual void batchWillStart() = 0;
    virtual std::optional<QString> completionSummary() = 0;
    // Instead of executeWithInputContext, after prepare: an item's execution as a task that needs nothing
    // of the action any more (it holds copies of what prepare found), so that the run can hand it to
    // another thread, which reads the run's parameter snapshot, and go on with the next items while the
    // file is rewritten. Empty (the default): executeWithInputContext runs on the run's own thread.
    virtual std::function<void(QVariantMap &output)> detachedExecution(const QVariantMap &input)
    {
        (void)input;
        return {};
    }
};

// Parameter view, preview and the checks before Apply.
class ActionFrontend : public virtual ActionStorage {
public:
    // Called once per preview pass, before the first row, off the main thread.
    virtual void prepareParametersForPreview() = 0;
    virtual bool shouldShowDataLossWarning() = 0;
    virtual bool doubleHeightRows() = 0;
    virtual QString confirmedCompatibleToolTipText() = 0;
    virtual QString confirmedIncompatibleToolTipText() = 0;
    virtual void activate(QObject *sender) = 0;
    virtual void validateNow() = 0;
    virtual bool shouldApplyCurrentSettingsProceedGivenInputControls() = 0;
    virtual QWidget *parameterView() = 0;
    virtual bool usesFlexibleView() = 0;
    // The callback hears every later change of every key, also of keys added later, for as long as
    // the caller keeps the returned observations.
    [[nodiscard]] virtual std::vector<KeyValueObservation>
    registerObserverForAllValues(const KeyValueChangeCallback &observer) = 0;
    // Writes the item's current and new values into the row; may run off the main thread.
    virtual void addPreviewDataFor(const QString &path, QVariantMap &row, QVariantMap &context) = 0;
};

// Parameters of one or more actions, copied on the thread that writes them, for a thread that reads
// them while the user may go on editing.
struct ParameterSnapshot {
    std::vector<std::pair<const Action *, QVariantMap>> entries;
};

// Every action is both a frontend and a backend, observable key by key (callbacks run on the thread
// that wrote, the main thread); the registry and the composite action hold them as this type.
class Action : public ActionBackend, public ActionFrontend, public KeyValueObservable {
public:
    // Adds this action's parameters (and those of any action it forwards to) to the snapshot.
    // Call on the thread that writes the parameters (the main thread).
    virtual void collectParameterSnapshot(ParameterSnapshot &snapshot) const;
    ParameterSnapshot takeParameterSnapshot() const;
};

using ActionPtr = std::shared_ptr<Action>;

// While alive, reads of the parameters of the actions in the snapshot made on this thread see the
// snapshot, and writes on this thread go to the snapshot only: a preview pass or a processing run
// never reads a dictionary that the main thread writes. Scopes nest; the innermost wins.
class ParameterSnapshotScope {
public:
    explicit ParameterSnapshotScope(ParameterSnapshot snapshot);
    ~ParameterSnapshotScope();
    ParameterSnapshotScope(const ParameterSnapshotScope &) = delete;
    ParameterSnapshotScope &operator=(const ParameterSnapshotScope &) = delete;

    // The calling thread's snapshot of the action's parameters, or null.
    static QVariantMap *lookup(const Action *action);

private:
    ParameterSnapshot m_snapshot;
    ParameterSnapshotScope *m_outer;
};

} // namespace varnelle

Q_DECLARE_METATYPE(varnelle::ProcessingSession)
