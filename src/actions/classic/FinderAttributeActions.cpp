/*
 * Actions that set one Finder-style attribute on an item (colour label, lock, hidden extension),
 * plus one that only requests a refresh. A run takes the path from the input map, checks the
 * stored parameter, then gives changeFlag a write function and a check function; changeFlag
 * writes, reads the item back and records a failure in the output map. The lock and extension
 * actions share FileFlagAction's run, preview and view, and supply only their key, accessors and
 * texts. The label action also fills the images and names of its pop-up, which is reachable only
 * once its view has been built.
 */
#include "actions/classic/FinderAttributeActions.h"

#include "actions/classic/AttributeParameterViews.h"
#include "actions/classic/ActionSupport.h"
#include "core/actions/ErrorMessageHelper.h"
#include "metadata/attributes/CustomFileManager.h"
#include "platform/AppText.h"
#include "platform/Resources.h"
#include "platform/files/FileAttributes.h"
#include "platform/layout/AutoLayout.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>

namespace varnelle {

namespace {

// Reports a failed change of a flag with the reason the file system gave.
void reportFlagFailure(const QString &path, const QString &reason, QVariantMap &output)
{
    // The general error goes into the output first, so that the detail is appended to an output
    // that already holds the entry it explains.
    ErrorMessageHelper::shared().addGenericCannotChangeFileFlagError(path, output);
    ErrorMessageHelper::appendErrorDetail(reason, output);
}

// Writes a flag, then reads the item afresh (never a cache) and reports the item when the flag did not
// end up as wanted.
void changeFlag(const QString &path, const std::function<bool(QString *)> &write,
                const std::function<bool(const FileAttributeSet &)> &holds, QVariantMap &output)
{
    QString error;
    // A failed write ends here: going on to the read-back would report the same item a second
    // time.
    if (!write(&error)) {
        reportFlagFailure(path, error, output);
        return;
    }
    const std::optional<FileAttributeSet> after = FileAttributes::read(path, &error);
    if (!after)
        reportFlagFailure(path, error, output);
    else if (!holds(*after))
        reportFlagFailure(path, tr("The value read back from the item differs from the value written."), output);
}

} // namespace

// --- ChangeLabelAction ----------------------------------------------------------------------------------

QString ChangeLabelAction::actionName() const
{
    return QStringLiteral("set finder label");
}

QVariantMap ChangeLabelAction::defaultParameters() const
{
    // Unlike the flag actions, this one extends the base defaults instead of replacing them.
    QVariantMap parameters = BaseAction::defaultParameters();
    parameters.insert(QString::fromLatin1(labelIndexKey), qint64(0));
    return parameters;
}

int ChangeLabelAction::labelIndexAtPath(const QString &path)
{
    const std::optional<FileAttributeSet> attributes = FileAttributes::read(path);
    // An unreadable item and an unlabelled one both give 0. That is enough for a preview, but
    // changeFlag does its own read because it has to tell the two apart.
    return attributes ? attributes->label : 0;
}

bool ChangeLabelAction::setLabelOf(const QString &path, int index, QString *error)
{
    return FileAttributes::setLabel(path, index, error);
}

QString ChangeLabelAction::imageNameForLabelIndex(int index)
{
    // The position in this table is the label index, and labelNames() must keep the same order:
    // index 6 is "redLabel" here and "Red" there.
    static const char *const names[labelCount] = {"noneLabel", "greyLabel",   "greenLabel", "purpleLabel",
                                                  "blueLabel", "yellowLabel", "redLabel",   "orangeLabel"};
    // The range test comes before the array access, so -1 or 8 gives entry 0 instead of reading
    // outside the table.
    return QString::fromLatin1(names[index >= 1 && index < labelCount ? index : 0]);
}

QIcon ChangeLabelAction::getImageForLabelIndex(int index)
{
    // An image that cannot be located gives a null icon, which leaves the pop-up row with its text
    // only.
    const QString path = resourcePath(QStringLiteral("images/%1.png").arg(imageNameForLabelIndex(index)));
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QStringList ChangeLabelAction::labelNames()
{
    // The file managers of Linux name no labels; these are the names Macs use.
    QStringList names{tr("None"), tr("Grey"), tr("Green"), tr("Purple"), tr("Blue"), tr("Yellow"), tr("Red"),
                      tr("Orange")};
    // "No label" reads as a feminine noun in French ("étiquette").
    if (names.first() == QLatin1String("Aucun"))
        names.first() = QStringLiteral("Aucune");
    return names;
}

void ChangeLabelAction::activate(QObject *)
{
    if (!m_labelPopUp)
        return;
    // Rows are matched to labels by position alone. The loop stops at the shorter of the two
    // lists, so neither the pop-up nor the names are read past their end.
    const QStringList names = labelNames();
    for (int i = 0; i < m_labelPopUp->count() && i < names.size(); ++i) {
        m_labelPopUp->setItemText(i, names.at(i));
        m_labelPopUp->setItemIcon(i, getImageForLabelIndex(i));
    }
    // The colour marks make every item wider: the layout sizes the pop-up again, so that whole names show.
    invalidateIntrinsicContentSize(m_labelPopUp);
    // Open, its list draws the rows as menu items, with room for a check mark before the colour mark: only
    // as wide as the button, it would show "Or…ge".
    if (QAbstractItemView *list = m_labelPopUp->view())
        list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth());
}

void ChangeLabelAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    const QString path = inputPathOf(input);
    const QString key = QString::fromLatin1(labelIndexKey);
    // The raw value is kept beside the converted one for two reasons: a missing parameter counts
    // as label 0, which removes the label, and the error message can quote what was stored even
    // when it gives no integer.
    const QVariant stored = parameterValueForKey(key);
    const std::optional<qint64> index = stored.isValid() ? storedIntegerParameter(*this, key) : std::optional<qint64>(0);
    if (!index || *index < 0 || *index >= labelCount) {
        // Never folded into 0-7: a label 9 is not label 1.
        ErrorMessageHelper::shared().addInvalidSettingError(
            path, tr("The label \"%1\" is not one of the labels 0 (none) to 7.").arg(stored.toString()), output);
        return;
    }
    // Narrowing to int is sound only after the range check on the 64-bit value: 4294967297 would
    // otherwise become 1 and set a label nobody chose.
    const int wanted = int(*index);
    // Both functions run before changeFlag returns, so the write may capture the local path and
    // index by reference.
    changeFlag(
        path, [&](QString *error) { return setLabelOf(path, wanted, error); },
        [wanted](const FileAttributeSet &a) { return a.label == wanted; }, output);
}

void ChangeLabelAction::addPreviewDataFor(const QString &path, QVariantMap &row)
{
    // The base class fills its columns first; the label is then added as decimal text, "0"
    // standing for none or unreadable.
    BaseAction::addPreviewDataFor(path, row);
    row.insert(QStringLiteral("label"), QString::number(labelIndexAtPath(path)));
}

QWidget *ChangeLabelAction::parameterView()
{
    // activate() does nothing while m_labelPopUp is null, so it has to follow the builder call
    // that receives that pointer. It puts the names and colour marks into the new pop-up.
    return m_view.get([this] {
        QWidget *view = buildLabelParameterView(*this, m_labelPopUp);
        activate(nullptr);
        return view;
    });
}

// --- FileFlagAction -------------------------------------------------------------------------------------

QVariantMap FileFlagAction::defaultParameters() const
{
    // The key comes from the subclass through flagKey(), so each flag action has exactly one
    // parameter, and it starts switched off.
    return QVariantMap{{QString::fromLatin1(flagKey()), false}};
}

void FileFlagAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    const QString path = inputPathOf(input);
    // Without a usable flag the run stops before any write, leaving the item as it was.
    const std::optional<bool> stored = storedFlagOrReport(*this, flagKey(), false, path, output);
    if (!stored)
        return;
    const bool on = *stored;
    // The subclass supplies both halves: writeFlag changes the attribute and flagOf picks the
    // matching field from the attributes read back. They must refer to the same attribute with the
    // same sense, or a successful write would be reported as a failure.
    changeFlag(
        path, [&](QString *error) { return writeFlag(path, on, error); },
        [this, on](const FileAttributeSet &a) { return flagOf(a) == on; }, output);
}

void FileFlagAction::addPreviewDataFor(const QString &path, QVariantMap &row)
{
    BaseAction::addPreviewDataFor(path, row);
    row.insert(previewKey(), previewText(path));
}

QWidget *FileFlagAction::parameterView()
{
    return m_view.get([this] {
        // The key passed here is the one the run reads, so the choice made in the view is the
        // value that gets written.
        const ViewTexts texts = viewTexts();
        return buildTwoChoiceParameterView(*this, QString::fromLatin1(flagKey()), texts.prompt, texts.on, texts.off);
    });
}

QString ChangeLockAction::actionName() const
{
    return QStringLiteral("file lock");
}

bool ChangeLockAction::writeFlag(const QString &path, bool on, QString *error) const
{
    return FileAttributes::setLocked(path, on, error);
}

QString ChangeLockAction::previewText(const QString &path) const
{
    return CustomFileManager::instance().lockedFor(path);
}

FileFlagAction::ViewTexts ChangeLockAction::viewTexts() const
{
    // The order is prompt, on, off. "Lock" has to come second because a true flag is written as
    // locked; swapping the last two would reverse what the user picks.
    return {tr("Lock or unlock every item:"), tr("Lock"), tr("Unlock")};
}

QString ChangeFileExtensionVisibilityAction::actionName() const
{
    return QStringLiteral("hide extension");
}

bool ChangeFileExtensionVisibilityAction::writeFlag(const QString &path, bool on, QString *error) const
{
    return FileAttributes::setExtensionHidden(path, on, error);
}

QString ChangeFileExtensionVisibilityAction::previewText(const QString &path) const
{
    // The preview asks about visibility, whereas the stored flag is true for a hidden extension,
    // so the two have opposite senses.
    return CustomFileManager::instance().extensionVisibleFor(path);
}

FileFlagAction::ViewTexts ChangeFileExtensionVisibilityAction::viewTexts() const
{
    // "Hide" is the on text, since a true flag is passed to setExtensionHidden.
    return {tr("Name extension of every item:"), tr("Hide"), tr("Show")};
}

// --- ForceFinderUpdateAction ----------------------------------------------------------------------------

QString ForceFinderUpdateAction::actionName() const
{
    return QStringLiteral("force finder update");
}

QVariantMap ForceFinderUpdateAction::defaultParameters() const
{
    // Empty on purpose of having nothing to set: the run reads only the path, and the view is
    // plain text.
    return {};
}

void ForceFinderUpdateAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    const QString path = inputPathOf(input);
    // No attribute is written or read back here; the returned bool alone decides whether the item
    // gets an error.
    if (!CustomFileManager::instance().forceFinderUpdateFor(path))
        ErrorMessageHelper::shared().addCannotForceUpdateError(path, output);
}

QWidget *ForceFinderUpdateAction::parameterView()
{
    return m_view.get([this] { return buildExplanationParameterView(
            tr("Nothing is changed: file managers notice changes to files by themselves and show them at once. "
               "Every item counts as processed.")); });
}

} // namespace varnelle
