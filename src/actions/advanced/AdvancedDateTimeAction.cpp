/*
 * Plans, previews and writes new file dates and embedded dates for items, all from one set of
 * settings. Each thread works from a planning state, an unchanging copy of the settings with its
 * own reader of names and one current time, kept in m_states under m_stateMutex. Preview rows and
 * execution both turn that state into a plan through buildMutationPlan, so they follow the same
 * rules. A pass has to begin by renewing the state, or the thread goes on with the current time of
 * its last one. Edits in the panel publish a new stored form first and only then reach the
 * observers or the data model.
 */
#include "actions/advanced/AdvancedDateTimeAction.h"

#include "actions/advanced/DateMutationPlanner.h"
#include "actions/advanced/SourceHierarchyMatcher.h"
#include "bricks/framework/Binding.h"
#include "core/actions/ErrorMessageHelper.h"
#include "core/engine/ProcessingEngine.h"
#include "core/model/DataModel.h"
#include "core/preview/PreviewValues.h"
#include "core/processing/DateChecker.h"
#include "metadata/filetypes/FileExtensionHelper.h"
#include "metadata/names/EmbeddedDateExtractor.h"
#include "metadata/writers/ExifToolManager.h"
#include "metadata/writers/FileDateWriter.h"
#include "metadata/writers/WholeChange.h"
#include "platform/AppText.h"
#include "platform/queues/Queues.h"
#include "shell/controls/AlertPresenter.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace varnelle {

namespace k = advancedkeys;

// Everything one pass needs, not changed once it is built. It is handed out as a shared pointer to
// const, so a caller goes on using it without the mutex even after the map has dropped or replaced
// it. storedForm is what planningState() compares to see whether the settings have changed since.
struct AdvancedDateTimeAction::PlanningState {
    QVariantMap storedForm;
    AdvancedDateTimeSettings settings;
    std::shared_ptr<const EmbeddedDateExtractor> extractor;
    Date now;
};

namespace {

// The two answers prepareWithInputContext can give; problems found later, during execution, go
// into the output map instead.
const QString proceed = QString::fromLatin1(ErrorMessageHelper::DO_NOT_ASK_AND_PROCEED);
const QString doesNotApply = QString::fromLatin1(ErrorMessageHelper::DO_NOT_ASK_BECAUSE_IT_DOES_NOT_APPLY);

// Threads that planned for this action and are gone leave their state behind; beyond this many the others
// are dropped (a live one simply builds its state again).
constexpr std::size_t keptPlanningStates = 8;

// The row's position, used as the sorting rank. A counter that is absent or stored as another
// type, such as a text, reads as 0, which addPreviewDataFor also takes as the first row of a pass.
qint64 counterOf(const QVariantMap &context)
{
    const QVariant value = context.value(QString::fromLatin1(contextkeys::counter));
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return value.toLongLong();
    default:
        return 0;
    }
}

NodePtr nodeOf(const QVariantMap &context)
{
    const QVariant value = context.value(QString::fromLatin1(contextkeys::node));
    return value.canConvert<NodePtr>() ? value.value<NodePtr>() : nullptr;
}

// Tests the exact type instead of converting, so a number in the context does not become a path.
// An empty text still counts as a path.
std::optional<QString> inputPathOf(const QVariantMap &context)
{
    const QVariant value = context.value(QString::fromLatin1(contextkeys::inputPath));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// The date is dereferenced without a test, so a value that does not call itself not applicable
// must hold one.
QVariant previewValue(const PreviewFieldValue &value)
{
    if (value.isNotApplicable())
        return QVariant::fromValue(PreviewDisplayStringWrapper::notApplicable());
    return value.date->toQDateTime();
}

// The values are matched by position, so their order must follow the members of DateAdjustment.
DateAdjustment adjustmentOf(const AdvancedDateTimeSettings &s)
{
    return {s.changeMode, s.years, s.months, s.days, s.hours, s.minutes, s.seconds};
}

// The reader of dates in names that the settings describe.
std::shared_ptr<const EmbeddedDateExtractor> extractorOf(const AdvancedDateTimeSettings &s)
{
    // Only the pattern of the chosen mode reaches the reader; the other one stays in the settings
    // without effect.
    return std::make_shared<const EmbeddedDateExtractor>(
        s.embeddedPatternMode == EmbeddedDatePatternMode::dateAndTime ? s.embeddedDateAndTimePattern
                                                                       : s.embeddedDateOnlyPattern,
        s.embeddedPatternMode, s.embeddedMonthsMode, s.embeddedTimeMode, s.embeddedStaticTime, s.embeddedMonthsList);
}

SourceHierarchySearch searchOf(const AdvancedDateTimeSettings &s)
{
    return {s.dateTakenSourcePath, s.dateTakenFromExtensionMode, s.dateTakenFileExtensions};
}

// Readable names of the timestamps in the reasons of a missing date.
QString timestampTitle(TimestampKind kind)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points at a
    // kind added without a title. The empty text below serves only values outside the cases.
    switch (kind) {
    case TimestampKind::creationDate: return localized("creation date");
    case TimestampKind::modificationDate: return localized("modification date");
    case TimestampKind::dateTimeOriginal: return QStringLiteral("DateTimeOriginal");
    case TimestampKind::dateTimeDigitized: return QStringLiteral("DateTimeDigitized");
    case TimestampKind::contentCreationDate: return localized("content creation date");
    case TimestampKind::mediaCreateDate: return localized("Media Create date");
    case TimestampKind::quickTimeCreateDate: return localized("QuickTime Create date");
    case TimestampKind::quickTimeCreationDate: return localized("QuickTime Creation date");
    case TimestampKind::quickTimeModifyDate: return localized("QuickTime Modify date");
    case TimestampKind::compositeContentCreationDate: return localized("embedded creation date");
    case TimestampKind::spotlightContentCreation: return localized("content creation date");
    case TimestampKind::spotlightContentModification: return localized("content modification date");
    case TimestampKind::spotlightAdded: return localized("date added");
    case TimestampKind::spotlightDownload: return localized("download date");
    case TimestampKind::enclosingFolderCreationDate: return localized("enclosing folder creation date");
    case TimestampKind::enclosingFolderModificationDate: return localized("enclosing folder modification date");
    }
    return {};
}

} // namespace

// Members are initialized in the order the class declares them. m_parameters must therefore be
// declared before m_isValid and m_published, and m_timestampDefinitions before the map built from
// it.
AdvancedDateTimeAction::AdvancedDateTimeAction()
    : m_parameters(Date::now()),
      // The panel's mark is right before the first pass (a new user's list may stay empty for a while).
      m_isValid(std::make_shared<StraightVariable<bool>>(extractorOf(m_parameters.settings())->valid())),
      m_timestampDefinitions(makeTimestampDefinitions()),
      m_timestampKindBySourceMode(makeTimestampKindBySourceMode(m_timestampDefinitions)),
      m_published(m_parameters.settings().parameterList()), m_endOfLifeBag(std::make_unique<EndOfLifeBag>())
{
    m_parameters.onEveryChange([this](const char *key) { parameterDidChange(key); });
    // The closure holds a pointer to the list and reads it when it runs, so bindings added after
    // construction are unbound too. The list must still exist at that moment.
    std::vector<std::shared_ptr<Unbindable>> *bindings = &m_bindings;
    m_endOfLifeBag->add([bindings] {
        for (const std::shared_ptr<Unbindable> &binding : *bindings)
            if (binding)
                binding->unbind();
    });
}

AdvancedDateTimeAction::~AdvancedDateTimeAction()
{
    // The panel may sit in the window while the action is released elsewhere.
    if (m_parameterWall)
        m_parameterWall->deleteLater();
}

QString AdvancedDateTimeAction::actionName() const
{
    return QString::fromLatin1(name);
}

// A snapshot in scope wins over the published copy, so a run keeps the parameters it started with
// while the panel is edited. Neither way reads the live variables, which lets planning threads
// call this.
QVariantMap AdvancedDateTimeAction::parameterList() const
{
    if (const QVariantMap *snapshot = ParameterSnapshotScope::lookup(this))
        return *snapshot;
    std::lock_guard lock(m_stateMutex);
    return m_published;
}

QVariantMap AdvancedDateTimeAction::defaultParameters() const
{
    // The defaults live in the variables.
    return {};
}

void AdvancedDateTimeAction::setParameterList(const QVariantMap &parameters)
{
    // The load has to come first, because the renewal builds its state from the stored form and
    // not from the variables.
    m_parameters.load(parameters, Date::now());
    prepareParametersForPreview();
}

// Publishes under the lock and notifies after releasing it. An observer that asks for
// parameterList() in its callback then gets the new values and does not meet a mutex its own
// thread holds.
void AdvancedDateTimeAction::parameterDidChange(const char *key)
{
    {
        std::lock_guard lock(m_stateMutex);
        m_published = m_parameters.settings().parameterList();
    }
    // Before registerObserverForAllValues has been called, a change is only published: no preview
    // is requested and the data model keeps its sort order.
    if (!m_listenersInstalled)
        return;
    const QLatin1String changed(key);
    if (changed == QLatin1String(k::changeMode)) {
        // Entering increment mode hands the two sort orders to the model, and changing to another
        // mode gives the model its default order back. A preview is requested either way.
        handSortOrdersToDataModel(m_parameters.changeMode->value() == ChangeModeType::incrementBySortOrder, true);
        requestPreview(key);
    } else if (changed == QLatin1String(k::firstSortOrder) || changed == QLatin1String(k::secondSortOrder)) {
        // In increment mode the re-sorted list is previewed anew; otherwise the order has no effect yet.
        if (m_parameters.changeMode->value() == ChangeModeType::incrementBySortOrder)
            handSortOrdersToDataModel(true, false);
    } else {
        requestPreview(key);
    }
}

// resetOtherwise counts only outside increment mode; with both flags false the model is left
// alone.
void AdvancedDateTimeAction::handSortOrdersToDataModel(bool incrementMode, bool resetOtherwise)
{
    DataModel &model = DataModel::shared();
    if (incrementMode) {
        model.firstSortOrderMode.setValue(qint64(m_parameters.firstSortOrder->value()));
        model.secondSortOrderMode.setValue(qint64(m_parameters.secondSortOrder->value()));
    } else if (resetOtherwise) {
        model.resetSortingOrderToDefaultValues();
    }
}

// Computes nothing itself: it tells the observers which key changed, and they decide what to do.
void AdvancedDateTimeAction::requestPreview(const char *key)
{
    m_observers.notify(this, QString::fromLatin1(key));
}

std::vector<KeyValueObservation> AdvancedDateTimeAction::registerObserverForAllValues(const KeyValueChangeCallback &observer)
{
    m_listenersInstalled = true;
    std::vector<KeyValueObservation> observations;
    observations.push_back(m_observers.add(KeyValueObserverList::everyKey(), observer));
    return observations;
}

// Does not set m_listenersInstalled, so parameter changes reach this callback only once
// registerObserverForAllValues has been called as well.
KeyValueObservation AdvancedDateTimeAction::observeKey(const QString &key, KeyValueChangeCallback callback)
{
    return m_observers.add(key, std::move(callback));
}

// Planning state

QVariantMap AdvancedDateTimeAction::currentStoredForm() const
{
    return parameterList();
}

// The same now goes into the defaults, the settings and the state, so one state does not mix two
// current times.
std::shared_ptr<const AdvancedDateTimeAction::PlanningState>
AdvancedDateTimeAction::makePlanningState(const QVariantMap &storedForm, Date now)
{
    auto state = std::make_shared<PlanningState>();
    state->storedForm = storedForm;
    state->settings = AdvancedDateTimeSettings::defaults(now).applying(storedForm, now);
    state->now = now;
    state->extractor = extractorOf(state->settings);
    // The panel shows whether the pattern can be read; its variable belongs to the main thread.
    const bool valid = state->extractor->valid();
    // The closure holds the variable through its own shared pointer and not through this, because
    // the action may be gone by the time the main thread runs it.
    const std::shared_ptr<StraightVariable<bool>> isValid = m_isValid;
    runOnMainThreadAsync([isValid, valid] { isValid->setValue(valid); });
    return state;
}

// Replaces the entry of the calling thread. With eight states kept, the next store drops those of
// all other threads and leaves one entry, even when the calling thread already had one of the
// eight. Passes still using a dropped state keep it alive through their pointer.
std::shared_ptr<const AdvancedDateTimeAction::PlanningState> AdvancedDateTimeAction::storePlanningState(
    std::shared_ptr<const PlanningState> state)
{
    std::lock_guard lock(m_stateMutex);
    const Qt::HANDLE thread = QThread::currentThreadId();
    if (m_states.size() >= keptPlanningStates)
        std::erase_if(m_states, [thread](const auto &entry) { return entry.first != thread; });
    m_states[thread] = state;
    return state;
}

// Gives the calling thread its state again as long as the stored form is equal, so the current
// time stays fixed across the rows of a pass. Changed parameters lead to a new state with a new
// time.
std::shared_ptr<const AdvancedDateTimeAction::PlanningState> AdvancedDateTimeAction::planningState()
{
    // Read before the lock is taken, because parameterList() locks the same mutex.
    const QVariantMap stored = currentStoredForm();
    {
        std::lock_guard lock(m_stateMutex);
        const auto found = m_states.find(QThread::currentThreadId());
        if (found != m_states.end() && found->second->storedForm == stored)
            return found->second;
    }
    // Built outside the lock so that other threads need not wait for it. No second thread stores
    // under this thread's key, so nothing can be overwritten in between.
    return storePlanningState(makePlanningState(stored, Date::now()));
}

// Builds a new state even when the parameters are unchanged, which is what moves the current time
// on. Only the calling thread's entry is replaced.
std::shared_ptr<const AdvancedDateTimeAction::PlanningState> AdvancedDateTimeAction::renewPlanningState()
{
    return storePlanningState(makePlanningState(currentStoredForm(), Date::now()));
}

AdvancedDateTimeSettings AdvancedDateTimeAction::planningSettings()
{
    return planningState()->settings;
}

// Planning

TimestampReadContext AdvancedDateTimeAction::timestampReadContext(const QString &path, Node &node)
{
    return timestampReadContext(path, node, planningState()->now);
}

TimestampReadContext AdvancedDateTimeAction::timestampReadContext(const QString &path, Node &node, Date now)
{
    TimestampReadContext context;
    context.path = path;
    context.isFolder = node.isFolder();
    context.fileName = node.isFolder() ? node.name() : node.fileName();
    // Answers with the time of the pass and not the clock, so items planned later in the pass get
    // the same date.
    context.currentDate = [now] { return now; };
    // The closure below keeps the node alive for as long as the context exists. The node must
    // already be owned by a shared pointer, or shared_from_this() throws. The date itself is
    // fetched only when the closure is called.
    NodePtr held = node.shared_from_this();
    context.spotlightDate = [held](const QString &key) { return presentDate(held->getDateValueSync(key)); };
    return context;
}

std::optional<QString> AdvancedDateTimeAction::findMatchingFileInSourceHierarchy(const QString &destinationPath)
{
    return searchOf(planningState()->settings).findMatchingFile(destinationPath);
}

// Modes that read a timestamp of the item are found in the table, and the switch handles the rest.
// A new mode needs an entry in one of the two, since the default case treats it as the specific
// date.
DateSource AdvancedDateTimeAction::dateSource(const PlanningState &state) const
{
    const AdvancedDateTimeSettings &s = state.settings;
    if (const auto kind = m_timestampKindBySourceMode.find(s.sourceMode); kind != m_timestampKindBySourceMode.end())
        return DateSource::existingTimestamp(kind->second);
    switch (s.sourceMode) {
    case SourceModeType::embeddedInFileName: {
        // The pass's own reader: nothing else writes it.
        std::shared_ptr<const EmbeddedDateExtractor> extractor = state.extractor;
        return DateSource::embeddedFilename({[extractor](const QString &name) { return extractor->extract(name); }});
    }
    case SourceModeType::dateTakenFromDifferentHierarchy: {
        // Captured by value below, so the source does not depend on the lifetime of the state.
        const SourceHierarchySearch search = searchOf(s);
        return DateSource::liftedHierarchy(
            {timestampKind(s.dateTakenFromDifferentHierarchyExtractionMode),
             [search](const QString &path) { return search.findMatchingFile(path); }});
    }
    case SourceModeType::currentDateAndCurrentTime: return DateSource::currentDateTime();
    default: return DateSource::specific(s.specificDate);
    }
}

DateMutationPlan AdvancedDateTimeAction::buildMutationPlan(const QString &path, Node &node, qint64 sortingRank)
{
    return buildMutationPlan(*planningState(), path, node, sortingRank);
}

DateMutationPlan AdvancedDateTimeAction::buildMutationPlan(const PlanningState &state, const QString &path, Node &node,
                                                           qint64 sortingRank)
{
    const AdvancedDateTimeSettings &s = state.settings;
    // Made anew for each item, since the values in it belong to this path and node.
    TimestampValueCache cache(m_timestampDefinitions, timestampReadContext(path, node, state.now));
    const FileExtensionHelper &types = FileExtensionHelper::shared();
    const AdvancedDateTimePathTraits traits{types.isExifTimestampWritingCompatibleFormat(path),
                                            types.isMovieContentCreationWritingCompatibleFormatExtensions(path)};
    // The write targets depend on what the format of the path can take. The preview kinds are
    // chosen from the settings alone, so they are the same for every item of a pass.
    const std::vector<PlannedWriteTarget> targets = AdvancedDateTimeTargetPlanner::selectedWriteTargets(
        traits, s.overwriteCreationDate, s.overwriteModificationDate, s.imageMode, s.movieMode);
    const std::vector<TimestampKind> previewKinds = AdvancedDateTimeTargetPlanner::previewKinds(
        s.overwriteCreationDate, s.overwriteModificationDate, s.imageMode, s.movieMode);
    return DateMutationPlanner::buildPlan(m_timestampDefinitions, cache, dateSource(state), adjustmentOf(s),
                                          sortingRank, targets, previewKinds);
}

QString AdvancedDateTimeAction::missingDateReason(const PlanningState &state, const QString &path, Node &node) const
{
    const AdvancedDateTimeSettings &s = state.settings;
    switch (s.sourceMode) {
    case SourceModeType::embeddedInFileName:
        // Asked before the name is blamed: with an unusable pattern, no name could give a date.
        if (!state.extractor->valid())
            return localized("The pattern of dates in names cannot be used.");
        return localized("The name \u201c%1\u201d holds no date in the form \u201c%2\u201d.")
            .arg(node.isFolder() ? node.name() : node.fileName(), state.extractor->pattern());
    case SourceModeType::dateTakenFromDifferentHierarchy: {
        // The plan keeps no trace of which item was found, so the search is run again to tell a
        // missing counterpart from one that lacks the date.
        const std::optional<QString> other = searchOf(s).findMatchingFile(path);
        if (!other)
            return localized("No item of the same name was found in the folder tree \u201c%1\u201d.")
                .arg(s.dateTakenSourcePath);
        return localized("The item \u201c%1\u201d has no %2.")
            .arg(*other, timestampTitle(timestampKind(s.dateTakenFromDifferentHierarchyExtractionMode)));
    }
    case SourceModeType::existingSpotlightAddedDate:
    case SourceModeType::existingSpotlightDownloadDate:
        return localized("Linux keeps no record of the date an item was added or downloaded.");
    default:
        if (const auto kind = m_timestampKindBySourceMode.find(s.sourceMode); kind != m_timestampKindBySourceMode.end())
            return localized("The item has no %1.").arg(timestampTitle(kind->second));
        return localized("The chosen source gives no date for this item.");
    }
}

// Preview and execution

void AdvancedDateTimeAction::prepareParametersForPreview()
{
    // A new pass: a fresh reader of names and a fresh current time.
    renewPlanningState();
}

void AdvancedDateTimeAction::addPreviewDataFor(const QString &path, QVariantMap &row, QVariantMap &context)
{
    const NodePtr node = nodeOf(context);
    // Without a node the row stays as it came.
    if (!node)
        return;
    // With counters 0, 1 and 2 on one thread, row 0 builds a new state and rows 1 and 2 reuse it,
    // so all three are planned with the same current time.
    const qint64 counter = counterOf(context);
    // Passes after a scan or a re-sort are not announced; their first row begins them.
    const std::shared_ptr<const PlanningState> state = counter == 0 ? renewPlanningState() : planningState();
    const DateMutationPlan plan = buildMutationPlan(*state, path, *node, counter);
    for (const PreviewFieldPlan &field : plan.previewFields) {
        row.insert(rawValue(field.previewColumnId), previewValue(field.currentValue));
        // The current value is inserted for each field, but the new one only when the field names
        // a column for it and has a value; otherwise the row gets no such key.
        if (field.newValueKey && field.newValue)
            row.insert(rawValue(*field.newValueKey), previewValue(*field.newValue));
    }
}

QString AdvancedDateTimeAction::prepareWithInputContext(const QVariantMap &input)
{
    const std::shared_ptr<const PlanningState> state = planningState();
    const AdvancedDateTimeSettings &s = state->settings;
    const std::optional<QString> path = inputPathOf(input);
    // Nothing is written for such an input, since executeWithInputContext returns at once without
    // a path.
    if (!path)
        return proceed;
    // An item the source cannot date (an embedded date of a folder) is shown not applicable, and passed
    // over as shown rather than failed.
    if (!DateMutationPlanner::sourceApplies(m_timestampDefinitions, dateSource(*state), *path))
        return doesNotApply;
    // File dates do not depend on the format, so one of them is enough to proceed. With both off
    // and only movieMode set, a path that is not a writable movie falls through to the last
    // return.
    if (s.overwriteCreationDate || s.overwriteModificationDate)
        return proceed;
    const FileExtensionHelper &types = FileExtensionHelper::shared();
    if (types.isExifTimestampWritingCompatibleFormat(*path) && s.imageMode != ImageDestinationDateMode::doNotChange)
        return proceed;
    if (types.isMovieContentCreationWritingCompatibleFormatExtensions(*path)
        && s.movieMode != MovieDestinationDateMode::doNotChange)
        return proceed;
    return doesNotApply;
}

// Gathers the planned file dates into a single setDates call and passes over embedded writes. When
// only embedded dates are planned, both values stay empty and the call is still made.
bool AdvancedDateTimeAction::applyFileSystemWrites(const DateMutationPlan &plan, const QString &path, QString *error)
{
    std::optional<Date> creation;
    std::optional<Date> modification;
    for (const PlannedWrite &write : plan.writes) {
        if (!write.newValue)
            continue;
        if (write.action.kind == TimestampWriteAction::Kind::fileCreationDate)
            creation = write.newValue;
        else if (write.action.kind == TimestampWriteAction::Kind::fileModificationDate)
            modification = write.newValue;
    }
    return FileDateWriter::shared().setDates(path, creation, modification, error);
}

void AdvancedDateTimeAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    const std::optional<QString> path = inputPathOf(input);
    if (!path)
        return;
    const NodePtr node = nodeOf(input);
    if (!node)
        return;
    const std::shared_ptr<const PlanningState> state = planningState();
    const DateMutationPlan plan = buildMutationPlan(*state, *path, *node, counterOf(input));
    // A plan without writes is not an error and passes this test.
    if (!plan.transformedDate && !plan.writes.empty()) {
        // Nothing to write is not a success: the user asked for a date and this item has none, or the
        // amount moves the date it has beyond the calendar.
        if (plan.sourceDate) {
            // True when at least one planned write is a file date; the error is told the opposite,
            // that only embedded fields were meant.
            const bool fileDates = std::any_of(plan.writes.begin(), plan.writes.end(), [](const PlannedWrite &write) {
                return write.action.kind != TimestampWriteAction::Kind::exifTool;
            });
            ErrorMessageHelper::shared().addDateOutsideCalendarError(*path, !fileDates, output);
        } else {
            ErrorMessageHelper::shared().addNoSourceDateError(*path, missingDateReason(*state, *path, *node), output);
        }
        return;
    }

    // The file dates and each embedded request are one change of the item: a date a field cannot hold is
    // refused before anything is written, and the first write that fails undoes those made before it.
    const std::vector<ExifToolWriteRequest> requests = ExifToolWritePlanner::requests(plan.writes);
    // With no requests this is true. The date tested is rebuilt from timeInterval exactly as it is
    // for setEmbeddedDate below, so the check and the write see the same value.
    const bool fits = std::all_of(requests.begin(), requests.end(), [](const ExifToolWriteRequest &request) {
        return std::all_of(request.flags.begin(), request.flags.end(), [&request](ExifToolWriteFlag flag) {
            return embeddedDateFits(flag, Date(request.timeInterval));
        });
    });
    const bool fileDatesDue = std::any_of(plan.writes.begin(), plan.writes.end(), [](const PlannedWrite &write) {
        return write.newValue && write.action.kind != TimestampWriteAction::Kind::exifTool;
    });
    std::optional<WholeChange> change;
    // The order of the tests matters: a WholeChange is made only when the dates fit and more than
    // one write is due. One request alone leaves change empty, while one request plus a creation
    // date creates it, and the item is refused if kept() is false. File dates without requests go
    // ahead without one.
    if (!fits || (!requests.empty() && (requests.size() > 1 || fileDatesDue) && !change.emplace(*path).kept())) {
        ErrorMessageHelper::shared().addExifDateCouldNotBeChangedError(*path, output);
        return;
    }
    QString fileSystemError;
    // This is the first write to the item, so a failure here has no earlier step to undo.
    if (!applyFileSystemWrites(plan, *path, &fileSystemError)) {
        ErrorMessageHelper::shared().addGenericFileSystemDateError(*path, output);
        ErrorMessageHelper::appendErrorDetail(fileSystemError, output);
        return;
    }
    // Reported only when a file date was due, because the call above is also made with nothing to
    // set.
    if (change && fileDatesDue)
        change->written();
    for (const ExifToolWriteRequest &request : requests) {
        if (!ExifToolManager::sharedInstance().setEmbeddedDate(*path, Date(request.timeInterval), request.flags)) {
            ErrorMessageHelper::shared().addExifDateCouldNotBeChangedError(*path, output);
            // For a lone request change is empty and a null pointer is passed. Returning here
            // leaves the remaining requests unwritten.
            ErrorMessageHelper::undoAfterFailure(change ? &*change : nullptr, output);
            return;
        }
        if (change)
            change->written();
    }
}

void AdvancedDateTimeAction::batchWillStart()
{
    // The run's own current time and reader, from the run's snapshot of the parameters.
    renewPlanningState();
}

std::optional<QString> AdvancedDateTimeAction::completionSummary()
{
    return std::nullopt;
}

// Checks before a run

bool AdvancedDateTimeAction::shouldShowDataLossWarning()
{
    // Any embedded image field calls for the warning, but a movie mode that writes only
    // quickTimeCreationDate does not. The choice of file dates plays no part.
    const AdvancedDateTimeSettings s = m_parameters.settings();
    if (!writes(s.imageMode).empty())
        return true;
    for (const ExifToolWriteFlag flag : writes(s.movieMode))
        if (flag != ExifToolWriteFlag::quickTimeCreationDate)
            return true;
    return false;
}

// Each path that returns false has raised an alert first, so the user learns why nothing happens.
bool AdvancedDateTimeAction::shouldApplyCurrentSettingsProceedGivenInputControls()
{
    const AdvancedDateTimeSettings s = m_parameters.settings();
    const bool fileDates = s.overwriteCreationDate || s.overwriteModificationDate;
    if (!fileDates && s.imageMode == ImageDestinationDateMode::doNotChange
        && s.movieMode == MovieDestinationDateMode::doNotChange) {
        AlertPresenter::Alert alert;
        alert.style = AlertPresenter::Style::informational;
        alert.title = QCoreApplication::translate("Localizable", "You have selected no dates to overwrite.",
                                                  "alert message");
        AlertPresenter::presentLater(alert);
        return false;
    }
    // The dates of other sources are known only item by item, so only a specific date can be
    // checked ahead, and only when it goes into a file date.
    if (s.sourceMode != SourceModeType::specificDate || !fileDates)
        return true;
    // The dates written are the specific date after the change: the first item's, and in increment mode
    // also the last item's, which is the furthest from it.
    // A date the adjustment cannot be applied to is no date to check: each item fails with its error.
    std::vector<Date> written;
    if (const std::optional<Date> first = DateMutationPlanner::transformedDate(s.specificDate, adjustmentOf(s), 0))
        written.push_back(*first);
    // With five files, ranks 0 and 4 are checked, and the dates between them need no test. With
    // one file, or no current list, the first date is enough.
    if (s.changeMode == ChangeModeType::incrementBySortOrder) {
        if (const std::shared_ptr<const FileList> list = ProcessingEngine::shared().currentFileList();
            list && list->files().size() > 1)
            if (const std::optional<Date> last = DateMutationPlanner::transformedDate(
                    s.specificDate, adjustmentOf(s), qint64(list->files().size()) - 1))
                written.push_back(*last);
    }
    const DateChecker &checker = DateChecker::shared();
    // All dates are tested against 1972 before any is tested against the future, so if the first
    // lies in the future and the last before 1972, the 1972 alert is shown. An empty list passes
    // both loops.
    for (const Date date : written) {
        if (checker.isBefore1972(date)) {
            checker.showBefore1972Alert();
            return false;
        }
    }
    for (const Date date : written) {
        if (checker.isInTheFuture(date)) {
            checker.showInTheFutureAlert();
            return false;
        }
    }
    return true;
}

bool AdvancedDateTimeAction::doubleHeightRows()
{
    return true;
}

QString AdvancedDateTimeAction::confirmedCompatibleToolTipText()
{
    return {};
}

QString AdvancedDateTimeAction::confirmedIncompatibleToolTipText()
{
    return {};
}

void AdvancedDateTimeAction::activate(QObject *) {}

void AdvancedDateTimeAction::validateNow() {}

bool AdvancedDateTimeAction::usesFlexibleView()
{
    return true;
}

} // namespace varnelle
