/*
 * Keeps an action's parameters in one dictionary, filled with defaults on first access, and
 * supplies plain fallbacks for the rest of the action contract. Reads and keyed writes first look
 * for a snapshot of this action on the current thread and use the locked live dictionary when
 * there is none. Setting a value or merging a list then notifies observers after the lock is
 * released, while registering a default or replacing the dictionary stays silent. Execution runs
 * prepareParameters before perform, and the longer overloads of perform and of the preview method
 * hand on to the shorter ones.
 */
#include "core/actions/BaseAction.h"

#include "core/actions/ActionList.h"
#include "platform/Log.h"

#include <QWidget>

#include <cmath>

namespace varnelle {

namespace {

bool holdsString(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

bool holdsNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

BaseAction::BaseAction() = default;
BaseAction::~BaseAction() = default;

// Defaults are built on first use and not in the constructor, where the virtual defaultParameters
// would still resolve to the base version.
void BaseAction::ensureInitialized() const
{
    std::lock_guard lock(m_mutex);
    if (m_initialized)
        return;
    // The flag goes up before defaultParameters runs. An override that reads a parameter re-enters
    // here on the same thread, which the recursive mutex permits, and returns at once instead of
    // recursing without end.
    m_initialized = true;
    m_dic = defaultParameters();
}

QVariantMap BaseAction::readableParameters() const
{
    if (const QVariantMap *snapshot = ParameterSnapshotScope::lookup(this))
        return *snapshot;
    ensureInitialized();
    std::lock_guard lock(m_mutex);
    return m_dic;
}

QString BaseAction::actionName() const
{
    return {};
}

QVariantMap BaseAction::parameterList() const
{
    return readableParameters();
}

QVariantMap BaseAction::defaultParameters() const
{
    return QVariantMap{{QString::fromLatin1(activeKey), qint64(1)}};
}

void BaseAction::replaceParameters(const QVariantMap &parameters)
{
    std::lock_guard lock(m_mutex);
    // Without the flag, the next access would run ensureInitialized and overwrite the new
    // dictionary with the defaults.
    m_initialized = true;
    m_dic = parameters;
}

void BaseAction::storeWithoutNotification(const QVariant &value, const QString &key)
{
    if (QVariantMap *snapshot = ParameterSnapshotScope::lookup(this)) {
        snapshot->insert(key, value);
        return;
    }
    ensureInitialized();
    std::lock_guard lock(m_mutex);
    m_dic.insert(key, value);
}

// Merges and does not replace: keys missing from the argument keep their values. With a=1, b=2
// stored, passing b=3 leaves a=1, b=3 and announces both a and b.
void BaseAction::setParameterList(const QVariantMap &parameters)
{
    if (QVariantMap *snapshot = ParameterSnapshotScope::lookup(this)) {
        snapshot->insert(parameters);
        return;
    }
    ensureInitialized();
    QStringList keys;
    {
        std::lock_guard lock(m_mutex);
        m_dic.insert(parameters);
        // The keys are copied so that observers run without the lock and may write parameters
        // themselves without disturbing the loop.
        keys = m_dic.keys();
    }
    // Every key present after the merge is announced; the derived title is not.
    for (const QString &key : keys)
        didChangeValueForKey(key);
}

QString BaseAction::prepareWithInputContext(const QVariantMap &)
{
    return QStringLiteral("proceed");
}

// An input without a path reaches perform as an empty string. Subclasses may override either
// perform overload, since the two-argument one falls through to the other.
void BaseAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    prepareParameters();
    perform(input.value(QString::fromLatin1(contextkeys::inputPath)).toString(), output);
}

void BaseAction::batchWillStart() {}

std::function<void(QVariantMap &)> BaseAction::executionAsItIs(const QVariantMap &input)
{
    // The task copies the input but keeps only a raw pointer to the action, so the action must
    // outlive it.
    return [this, input](QVariantMap &output) { executeWithInputContext(input, output); };
}

std::optional<QString> BaseAction::completionSummary()
{
    return std::nullopt;
}

void BaseAction::prepareParametersForPreview()
{
    prepareParameters();
}

bool BaseAction::shouldShowDataLossWarning()
{
    return false;
}

bool BaseAction::doubleHeightRows()
{
    return false;
}

QString BaseAction::confirmedCompatibleToolTipText()
{
    return {};
}

QString BaseAction::confirmedIncompatibleToolTipText()
{
    return {};
}

void BaseAction::activate(QObject *)
{
    // The field is held through a QPointer, so a widget that has been destroyed reads as null and
    // focus stays where it is.
    if (auto *field = qobject_cast<QWidget *>(m_firstTextField.data()))
        field->setFocus(Qt::OtherFocusReason);
}

QWidget *BaseAction::previewView() const
{
    return qobject_cast<QWidget *>(m_previewView.data());
}

void BaseAction::setParameterViewWidget(QWidget *view)
{
    m_parameterView = view;
}

void BaseAction::setPreviewView(QWidget *view)
{
    m_previewView = view;
}

void BaseAction::setFirstTextField(QWidget *field)
{
    m_firstTextField = field;
}

void BaseAction::validateNow() {}

bool BaseAction::shouldApplyCurrentSettingsProceedGivenInputControls()
{
    return true;
}

QWidget *BaseAction::parameterView()
{
    return qobject_cast<QWidget *>(m_parameterView.data());
}

bool BaseAction::usesFlexibleView()
{
    return false;
}

std::vector<KeyValueObservation> BaseAction::registerObserverForAllValues(const KeyValueChangeCallback &observer)
{
    // One registration for every key, so that a key added to the dictionary later is heard as well.
    std::vector<KeyValueObservation> observations;
    observations.push_back(observeKey(KeyValueObserverList::everyKey(), observer));
    return observations;
}

KeyValueObservation BaseAction::observeKey(const QString &key, KeyValueChangeCallback callback)
{
    return m_observers.add(key, std::move(callback));
}

void BaseAction::addPreviewDataFor(const QString &path, QVariantMap &row, QVariantMap &context)
{
    Q_UNUSED(context);
    addPreviewDataFor(path, row);
}

void BaseAction::addPreviewDataFor(const QString &path, QVariantMap &row, QVariantMap &inputContext,
                                   QVariantMap &)
{
    addPreviewDataFor(path, row, inputContext);
}

// Splits at the last slash: "/a/b.txt" gives name "b.txt" and folder "/a", "/b.txt" gives folder
// "/", and a bare "b.txt" gives a null folder with the whole path as its name.
void BaseAction::addPreviewDataFor(const QString &path, QVariantMap &row)
{
    static const QString nameKey = QStringLiteral("name");
    static const QString folderKey = QStringLiteral("absolute_path");
    // A pass meets the items folder by folder: the rows of one folder share one copy of its text, which
    // the store then keeps once rather than once per item.
    thread_local QString lastFolder;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QStringView folder = slash < 0 ? QStringView() : slash == 0 ? QStringView(u"/") : QStringView(path).left(slash);
    const QStringView name = slash < 0 ? QStringView(path) : QStringView(path).mid(slash + 1);
    // The composite action and then the current one both add these: the second time they are there.
    const auto named = row.constFind(nameKey);
    const auto inFolder = row.constFind(folderKey);
    // Null and empty strings compare equal in Qt, so nullness is tested separately; a row holding
    // an empty folder is rewritten when the path has none.
    if (named != row.cend() && inFolder != row.cend() && named->typeId() == QMetaType::QString
        && inFolder->typeId() == QMetaType::QString && named->toString() == name
        && inFolder->toString() == folder && inFolder->toString().isNull() == folder.isNull())
        return;
    if (folder != lastFolder || folder.isNull() != lastFolder.isNull())
        lastFolder = folder.isNull() ? QString() : folder.toString();
    row.insert(nameKey, slash < 0 ? path : name.toString());
    row.insert(folderKey, lastFolder);
}

void BaseAction::prepareParameters() {}
void BaseAction::update(QObject *) {}
void BaseAction::perform(const QString &) {}

void BaseAction::perform(const QString &path, QVariantMap &)
{
    perform(path);
}

bool BaseAction::shouldRegisterWithActionList() const
{
    return true;
}

QString BaseAction::limitTextFieldInputTo1Character(const QString &key)
{
    QString text = getParamString(key);
    if (text.size() > 1) {
        text = text.left(1);
        // Written only when something was cut, so observers hear nothing about text that already
        // fits. Going through the virtual setValue lets a subclass with derived keys handle the
        // write.
        setValue(text, key);
    }
    return text;
}

QString BaseAction::getParamString(const QString &key) const
{
    const QVariant value = parameterValueForKey(key);
    return value.isValid() ? value.toString() : QString();
}

// The default applies only to an absent key. Text that is not a number yields 0, and a fraction is
// cut toward zero, so 2.9 gives 2 and -2.9 gives -2; infinity and NaN give 0.
qint64 BaseAction::getParamInt(const QString &key, qint64 defaultValue) const
{
    const QVariant value = parameterValueForKey(key);
    if (!value.isValid())
        return defaultValue;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        return std::isfinite(d) ? qint64(std::trunc(d)) : 0;
    }
    return value.toLongLong();
}

void BaseAction::registerDefaultParameterValue(const QVariant &value, const QString &key)
{
    if (key.isEmpty() || !value.isValid())
        return;
    if (QVariantMap *snapshot = ParameterSnapshotScope::lookup(this)) {
        // Presence alone decides: a stored empty string or 0 counts as a value and is kept.
        if (!snapshot->contains(key))
            snapshot->insert(key, value);
        return;
    }
    ensureInitialized();
    std::lock_guard lock(m_mutex);
    if (!m_dic.contains(key))
        m_dic.insert(key, value);
}

QVariant BaseAction::parameterValueForKey(const QString &key) const
{
    if (const QVariantMap *snapshot = ParameterSnapshotScope::lookup(this))
        return snapshot->value(key);
    ensureInitialized();
    std::lock_guard lock(m_mutex);
    return m_dic.value(key);
}

QVariant BaseAction::value(const QString &key) const
{
    // The title is derived from the action list on each read and is not looked up in the
    // dictionary.
    if (key == QLatin1String(userDescriptionKey))
        return userDescription();
    return parameterValueForKey(key);
}

bool BaseAction::writeWithMissingValueRule(const QVariant &value, const QString &key)
{
    QVariantMap *target = ParameterSnapshotScope::lookup(this);
    // The lock is deferred because a snapshot belongs to this thread and needs none. For the live
    // dictionary it is held until return, as target points into m_dic.
    std::unique_lock lock(m_mutex, std::defer_lock);
    if (!target) {
        ensureInitialized();
        lock.lock();
        target = &m_dic;
    }
    if (value.isValid()) {
        target->insert(key, value);
        return true;
    }
    const auto existing = target->constFind(key);
    // An absent key is left absent, so no invalid value enters the dictionary.
    if (existing == target->constEnd())
        return true;
    if (holdsString(*existing)) {
        target->insert(key, QString());
    } else if (holdsNumber(*existing)) {
        // Booleans count as numbers here, so clearing a stored true leaves the integer 0, which
        // ActionParameterStore's boolean variables read as false.
        target->insert(key, qint64(0));
    } else {
        ov_log("unrecognized null value put into BaseAction");
        return false;
    }
    return true;
}

void BaseAction::setValue(const QVariant &value, const QString &key)
{
    setParameterValue(value, key);
}

void BaseAction::setParameterValue(const QVariant &value, const QString &key)
{
    if (key.isEmpty())
        return;
    const bool inSnapshot = ParameterSnapshotScope::lookup(this) != nullptr;
    writeWithMissingValueRule(value, key);
    // A write into a thread's snapshot stays private to that thread: nobody is told.
    if (inSnapshot)
        return;
    // The write helper has released its lock by now, so observers can read the new value from any
    // thread. The title is announced too, though it is not a stored key.
    didChangeValueForKey(key);
    didChangeValueForKey(QString::fromLatin1(userDescriptionKey));
}

void BaseAction::didChangeValueForKey(const QString &key)
{
    m_observers.notify(this, key);
}

QString BaseAction::userDescription() const
{
    return ActionList::sharedActionList().popUpMenuItemStringForName(actionName());
}

QString BaseAction::description() const
{
    QStringList parts;
    const QVariantMap parameters = parameterList();
    // The map iterates in key order, so the text is stable for equal parameters. A value with no
    // string form, such as a list of actions, shows as empty.
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        parts << QStringLiteral("%1 = %2").arg(it.key(), it.value().toString());
    return QStringLiteral("Action: %1 param: {%2}").arg(actionName(), parts.join(QStringLiteral("; ")));
}

} // namespace varnelle
