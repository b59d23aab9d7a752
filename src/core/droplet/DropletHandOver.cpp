/*
 * Turns an untyped settings map from a droplet into a DropletHandOver, or into a message saying
 * why it can't be used. The checks run in a fixed order: the map itself, its age if it waited in
 * the settings domain, the actions, the general settings, the settings path and last the files.
 * The first failure ends the check, and the result receives its hand-over only after the last one,
 * so a caller never sees a half-filled one. Expected parameter types come from the actions' own
 * defaults, not from a separate table.
 */
#include "core/droplet/DropletHandOver.h"

#include "core/actions/ActionList.h"
#include "core/actions/CompositeAction.h"
#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"
#include "droplet/DropletSettings.h"
#include "platform/AppText.h"

#include <QCoreApplication>

namespace varnelle {

namespace {
// Kinds of stored value that an action can take in place of each other: numbers and switches are one
// kind (a stored 1 and YES mean the same to a parameter), everything else its own.
enum class ValueKind { none, number, text, date, data, list, dictionary, other };

// Goes by the type the variant holds, not by what it could be converted to: the text "5" is text,
// not a number. A type not listed, such as float, ends up as other.
ValueKind kindOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType: return ValueKind::none;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: return ValueKind::number;
    case QMetaType::QString: return ValueKind::text;
    case QMetaType::QDateTime: return ValueKind::date;
    case QMetaType::QByteArray: return ValueKind::data;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: return ValueKind::list;
    case QMetaType::QVariantMap: return ValueKind::dictionary;
    default: return ValueKind::other;
    }
}

// The first parameter whose stored kind differs from the kind of its default; empty when all fit.
// Parameters the action does not know are left for it to ignore.
QString mistypedParameter(const QVariantMap &parameters, const QVariantMap &defaults)
{
    // QVariantMap iterates in key order, so with several misfits the one reported is the first by
    // key, not the first written.
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        const auto found = defaults.constFind(it.key());
        if (found == defaults.constEnd())
            continue;
        const ValueKind expected = kindOf(*found);
        // A default with no value or of an unlisted type says nothing about what to expect, so any
        // stored value passes. The reverse does not hold: an empty variant stored where the
        // default is a number is reported.
        if (expected == ValueKind::none || expected == ValueKind::other)
            continue;
        if (kindOf(it.value()) != expected)
            return it.key();
    }
    return QString();
}

// Returns the message for the first problem found, or an empty string when every entry fits.
QString checkCompositeAction(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return tr("The droplet's settings hold no action.");
    const QVariant array = value.toMap().value(key(CompositeAction::compositeActionsArrayKey));
    // An empty list is refused like a missing one, so a hand-over that passes has at least one
    // action.
    if (array.typeId() != QMetaType::QVariantList || array.toList().isEmpty())
        return tr("The droplet's settings hold no action.");
    ActionList &registry = ActionList::sharedActionList();
    for (const QVariant &entryValue : array.toList()) {
        if (entryValue.typeId() != QMetaType::QVariantMap)
            return tr("The droplet's action settings are damaged.");
        const QVariantMap entry = entryValue.toMap();
        const QVariant name = entry.value(key(CompositeAction::actionNameKey));
        if (name.typeId() != QMetaType::QString)
            return tr("The droplet's action has no name.");
        // The name must pass both tests before the registry is asked to make the action below.
        if (!ActionList::isKnownActionName(name.toString()) || !registry.isActionAvailable(name.toString()))
            return tr("The droplet's action \"%1\" is not known to this version.").arg(name.toString());
        const QVariant parameters = entry.value(key(CompositeAction::actionParameterListKey));
        // An entry may leave out its parameters altogether; if they are present, they must be a
        // map.
        if (!parameters.isValid())
            continue;
        if (parameters.typeId() != QMetaType::QVariantMap)
            return tr("The settings of the droplet's action \"%1\" are damaged.").arg(name.toString());
        // A new action is made for each entry just to read its defaults, and goes away at the end
        // of the loop step. If the registry returns none, there are no types to compare and the
        // parameters pass.
        const ActionPtr action = registry.newActionBackendForName(name.toString());
        const QString mistyped = action ? mistypedParameter(parameters.toMap(), action->defaultParameters()) : QString();
        if (!mistyped.isEmpty())
            return tr("The setting \"%1\" of the droplet's action \"%2\" has the wrong type.").arg(mistyped, name.toString());
    }
    return QString();
}
} // namespace

DropletHandOverCheck DropletHandOverReader::check(const QVariant &value, bool fromDefaults, const QDateTime &now)
{
    DropletHandOverCheck result;
    if (value.typeId() != QMetaType::QVariantMap) {
        result.problem = tr("The droplet's settings are damaged.");
        return result;
    }
    const QVariantMap raw = value.toMap();

    // Age comes before content, so an old hand-over is reported as stale even if its action is
    // unknown too.
    if (fromDefaults) {
        const QVariant written = raw.value(key(droplet::handOverDateKey));
        // Positive when written before now. The -1 for a missing date lies inside the allowed
        // range of -60 to 120, which is why the condition below tests the type again.
        const qint64 age = written.typeId() == QMetaType::QDateTime ? written.toDateTime().secsTo(now) : -1;
        // A little slack the other way for clocks that step back.
        if (written.typeId() != QMetaType::QDateTime || age > maximumAgeSeconds || age < -60) {
            result.stale = true;
            // The list has not been checked yet at this point, so this is just a count for the
            // message; a missing list counts as 0.
            const qsizetype count = raw.value(key(droplet::fileListKey)).toList().size();
            result.problem = written.typeId() == QMetaType::QDateTime
                                 ? tr("A droplet handed %1 item(s) to the application at %2, but they were not processed "
                                      "then. Drop them on the droplet again to process them.")
                                       .arg(count)
                                       .arg(QLocale().toString(written.toDateTime().toLocalTime(), QLocale::ShortFormat))
                                 : tr("A droplet handed %1 item(s) to the application at an unknown time, but they were not "
                                      "processed then. Drop them on the droplet again to process them.")
                                       .arg(count);
            return result;
        }
    }

    if (const QString problem = checkCompositeAction(raw.value(key(droplet::compositeActionKey))); !problem.isEmpty()) {
        result.problem = problem;
        return result;
    }
    DropletHandOver handOver;
    handOver.compositeAction = raw.value(key(droplet::compositeActionKey)).toMap();

    const QVariant global = raw.value(key(droplet::globalSettingsKey));
    if (global.isValid()) {
        if (global.typeId() != QMetaType::QVariantMap) {
            result.problem = tr("The droplet's general settings are damaged.");
            return result;
        }
        // A temporary settings object supplies the expected types, so a new setting needs only its
        // default to be covered here.
        const QString mistyped = mistypedParameter(global.toMap(), VRNAGlobalPreferencesPseudoAction().defaultParameters());
        if (!mistyped.isEmpty()) {
            result.problem = tr("The droplet's setting \"%1\" has the wrong type.").arg(mistyped);
            return result;
        }
        handOver.globalSettings = global.toMap();
    }

    const std::optional<QString> settingsPath = droplet::pathFromHandOverValue(raw.value(key(droplet::settingsPlistPathKey)));
    // A relative path is refused because it would depend on the current directory of the process
    // reading it. An empty one fails the same test.
    if (!settingsPath || !settingsPath->startsWith(QLatin1Char('/'))) {
        result.problem = tr("The droplet did not say where its settings file is.");
        return result;
    }
    handOver.settingsPlistPath = *settingsPath;

    const QVariant files = raw.value(key(droplet::fileListKey));
    // A missing list is no error and leaves the files empty; a value of another type is.
    if (files.isValid()) {
        if (files.typeId() != QMetaType::QVariantList && files.typeId() != QMetaType::QStringList) {
            result.problem = tr("The droplet's list of files is damaged.");
            return result;
        }
        // Each file as text or as data holding its exact bytes (a name that text cannot carry).
        for (const QVariant &file : files.toList()) {
            const std::optional<QString> path = droplet::pathFromHandOverValue(file);
            // A zero character is refused because system calls end a path there: "/a", zero, "b"
            // would reach them as "/a", a different file. One bad entry refuses the whole
            // hand-over, so a run never covers just part of the dropped files.
            if (!path || !path->startsWith(QLatin1Char('/')) || path->contains(QChar(0))) {
                result.problem = tr("The droplet's list of files is damaged.");
                return result;
            }
            handOver.files << *path;
        }
    }
    result.handOver = std::move(handOver);
    return result;
}

} // namespace varnelle
