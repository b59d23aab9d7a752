/*
 * Gives actions parameter variables and a parameter view that are made on first request and then
 * reused, and adds the shared behaviour of actions that write through ExifTool. Variables come
 * from one store per action, so code that asks for the same slot shares one object. Stored
 * parameters go to the base first, and the store then re-reads them.
 */
#include "actions/declarative/ParameterStoreAction.h"

#include "actions/declarative/ParameterWallAssembly.h"

#include "core/actions/ActionParameterStore.h"
#include "core/actions/ErrorMessageHelper.h"
#include "metadata/writers/ExifToolManager.h"

namespace varnelle {

ParameterStoreAction::~ParameterStoreAction()
{
    // Either argument may be null: no view was requested, or the QPointer was cleared because the
    // view has already been destroyed.
    releaseParameterView(m_parameterView, m_paramAssembly);
}

void ParameterStoreAction::setParameterList(const QVariantMap &stored)
{
    BaseAction::setParameterList(stored);
    // Must follow the base's merge, or the variables would re-read the old values.
    parameters().reload();
}

QWidget *ParameterStoreAction::parameterView()
{
    // The QPointer turns null when the view is destroyed, so a later call builds a new one.
    if (!m_parameterView)
        m_parameterView = buildParameterView();
    return m_parameterView;
}

std::optional<QString> ParameterStoreAction::textInputPath(const QVariantMap &input)
{
    const QVariant path = input.value(QString::fromLatin1(contextkeys::inputPath));
    // The type is tested first because toString would turn a number 5 into the text "5". A missing
    // key gives an invalid variant and ends here too; an empty text passes.
    if (path.typeId() != QMetaType::QString)
        return std::nullopt;
    return path.toString();
}

ActionParameterStore &ParameterStoreAction::parameters()
{
    if (!m_parameters)
        m_parameters = ActionParameterStore::create(this);
    return *m_parameters;
}

std::shared_ptr<ClosureBackedVariable<bool>>
ParameterStoreAction::booleanParameter(std::shared_ptr<ClosureBackedVariable<bool>> &slot, const char *key, bool defaultValue)
{
    // Key and default count only on the first call; later calls return what the slot holds,
    // whatever default they pass.
    if (!slot)
        slot = parameters().boolean(QString::fromLatin1(key), defaultValue);
    return slot;
}

std::shared_ptr<ClosureBackedVariable<QString>> ParameterStoreAction::stringParameter(
    std::shared_ptr<ClosureBackedVariable<QString>> &slot, const char *key, const QString &defaultValue)
{
    if (!slot)
        slot = parameters().string(QString::fromLatin1(key), defaultValue);
    return slot;
}

QString ParameterStoreAction::proceedWhen(const QVariantMap &input, const std::function<bool(const QString &)> &applies)
{
    const std::optional<QString> path = textInputPath(input);
    // The predicate is not called without a text path. When it accepts, the answer is the base's
    // own, not a fixed one.
    if (path && applies(*path))
        return BaseAction::prepareWithInputContext(input);
    return QString::fromLatin1(ErrorMessageHelper::DO_NOT_ASK_BECAUSE_IT_DOES_NOT_APPLY);
}

void ExifToolWritingAction::batchWillStart()
{
    ParameterStoreAction::batchWillStart();
    ExifToolManager::prepareWriters();
}

std::function<void(QVariantMap &)> ExifToolWritingAction::detachedExecution(const QVariantMap &input)
{
    return executionAsItIs(input);
}

QString ExifToolWritingAction::confirmedCompatibleToolTipText()
{
    ErrorMessageHelper &messages = ErrorMessageHelper::shared();
    // Anything other than tags takes the texts for EXIF writing.
    return m_writes == Writes::tags ? messages.confirmedCompatibleToolTipForTagChanges()
                                    : messages.confirmedCompatibleToolTipForEXIFWriting();
}

QString ExifToolWritingAction::confirmedIncompatibleToolTipText()
{
    ErrorMessageHelper &messages = ErrorMessageHelper::shared();
    return m_writes == Writes::tags ? messages.confirmedIncompatibleToolTipForTagChanges()
                                    : messages.confirmedIncompatibleToolTipForEXIFWriting();
}

} // namespace varnelle
