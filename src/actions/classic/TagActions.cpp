/*
 * Carries out the two actions that take embedded tags out of files, one by a list of names and one
 * by kind of location data. The shared base decides from the file's format whether an item takes
 * part at all and shows the same answer in the preview. An execution reads its settings from the
 * stored parameters, not from the controls, so the list editor's rows have to be copied there by
 * validateNow first. Bad settings are reported on the item before the writer is called.
 */
#include "actions/classic/TagActions.h"

#include "actions/classic/AttributeParameterViews.h"
#include "actions/classic/EditTagMultiLineView.h"
#include "actions/classic/ActionSupport.h"
#include "core/actions/ErrorMessageHelper.h"
#include "metadata/filetypes/FileExtensionHelper.h"
#include "metadata/tags/TagLibrary.h"
#include "metadata/writers/ExifToolManager.h"
#include "metadata/writers/WholeChange.h"
#include "platform/AppText.h"

#include <QCoreApplication>

#include <optional>

namespace varnelle {

namespace {

bool takesTagChanges(const QString &path)
{
    return FileExtensionHelper::shared().isExifTagWritingCompatibleFormat(path);
}

QVariantList defaultTagList()
{
    return QVariantList{QVariantMap{{QStringLiteral("OwnerName"), QString()}}};
}

} // namespace

// --- TagRemovalAction -----------------------------------------------------------------------------------

QString TagRemovalAction::confirmedCompatibleToolTipText()
{
    return ErrorMessageHelper::shared().confirmedCompatibleToolTipForTagChanges();
}

QString TagRemovalAction::confirmedIncompatibleToolTipText()
{
    return ErrorMessageHelper::shared().confirmedIncompatibleToolTipForTagChanges();
}

QString TagRemovalAction::prepareWithInputContext(const QVariantMap &input)
{
    // The same format test as in the preview, so an item shown as unsupported is also the one that
    // is skipped here.
    return QString::fromLatin1(takesTagChanges(inputPathOf(input)) ? ErrorMessageHelper::DO_NOT_ASK_AND_PROCEED
                                                                   : ErrorMessageHelper::DO_NOT_ASK_BECAUSE_IT_DOES_NOT_APPLY);
}

void TagRemovalAction::batchWillStart()
{
    // The writers are prepared once per batch, after the base's own start, rather than in each
    // execution.
    BaseAction::batchWillStart();
    ExifToolManager::prepareWriters();
}

std::function<void(QVariantMap &)> TagRemovalAction::detachedExecution(const QVariantMap &input)
{
    return executionAsItIs(input);
}

void TagRemovalAction::addPreviewDataFor(const QString &path, QVariantMap &row)
{
    BaseAction::addPreviewDataFor(path, row);
    row.insert(QStringLiteral("supported"), takesTagChanges(path) ? QStringLiteral("yes") : QStringLiteral("no"));
}

// --- RemoveTagAction ------------------------------------------------------------------------------------

QString RemoveTagAction::actionName() const
{
    return QStringLiteral("delete tag");
}

QVariantMap RemoveTagAction::defaultParameters() const
{
    return QVariantMap{{QString::fromLatin1(tagsAndValuesKey), defaultTagList()}};
}



DeleteTagMultiLineView *RemoveTagAction::multiLineView()
{
    // Called for its side effect: the builder in parameterView sets m_multiLineView, which is null
    // until the view has been built.
    parameterView();
    return m_multiLineView;
}

void RemoveTagAction::activate(QObject *)
{
    DeleteTagMultiLineView *editor = multiLineView();
    if (!editor)
        return;
    editor->setLabelOptions(TagLibrary::sharedInstance().tagList());
    QVariantList rows = parameterValueForKey(QString::fromLatin1(tagsAndValuesKey)).toList();
    // An empty stored list would leave the editor without a row, so the default row is shown
    // instead. The stored parameter itself is not touched here.
    if (rows.isEmpty())
        rows = defaultTagList();
    editor->setLabelsAndValues(rows);
    m_actionWasActivated = true;
}

void RemoveTagAction::validateNow()
{
    // Before activate has loaded the stored rows, the editor does not reflect them; copying it
    // then would overwrite the stored list.
    if (m_actionWasActivated && m_multiLineView)
        setValue(m_multiLineView->labelsAndValues(), QString::fromLatin1(tagsAndValuesKey));
}

QStringList RemoveTagAction::storedTags() const
{
    QStringList tags;
    const QVariantList rows = parameterValueForKey(QString::fromLatin1(tagsAndValuesKey)).toList();
    for (const QVariant &row : rows) {
        const QVariantMap map = row.toMap();
        // A row counts by its first key alone, and its value is ignored: {"OwnerName": ""} gives
        // "OwnerName". An empty map is skipped, since firstKey needs at least one entry.
        if (!map.isEmpty())
            tags << map.firstKey();
    }
    return tags;
}


void RemoveTagAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    const QString path = inputPathOf(input);
    const QStringList tags = storedTags();
    if (tags.isEmpty()) {
        ErrorMessageHelper::shared().addInvalidSettingError(path, tr("No tag to delete is listed."), output);
        return;
    }
    // Stored settings and droplets can be edited by hand: only the library's own tag names reach the
    // writer, so no option, wildcard or "all" can widen what is deleted.
    QStringList refused;
    // The whole list is checked before anything is deleted, so one unlisted name stops the item
    // with the file untouched, and the message can name all refused tags together.
    for (const QString &tag : tags)
        if (!TagLibrary::sharedInstance().isListedTag(tag))
            refused << QLatin1Char('"') + tag + QLatin1Char('"');
    if (!refused.isEmpty()) {
        ErrorMessageHelper::shared().addInvalidSettingError(
            path, tr("These tags cannot be deleted: %1. Only the tags offered in the list can.").arg(refused.join(", ")),
            output);
        return;
    }
    if (!ExifToolManager::sharedInstance().deleteTags(tags, path))
        ErrorMessageHelper::shared().addTagsCouldNotBeChangedError(path, output);
}


QWidget *RemoveTagAction::parameterView()
{
    // The builder hands the editor back through its reference argument; it is kept in
    // m_multiLineView so that activate and validateNow can reach it inside the view.
    return m_view.get([this] {
        DeleteTagMultiLineView *editor = nullptr;
        QWidget *view = buildDeleteTagParameterView(editor);
        m_multiLineView = editor;
        return view;
    });
}

// --- RemoveGPSDataAction --------------------------------------------------------------------------------

QString RemoveGPSDataAction::actionName() const
{
    return QStringLiteral("remove gps data");
}

QVariantMap RemoveGPSDataAction::defaultParameters() const
{
    return QVariantMap{{QString::fromLatin1(gpsKey), true}, {QString::fromLatin1(iptcKey), true}};
}




void RemoveGPSDataAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    const QString path = inputPathOf(input);
    const std::optional<bool> gps = storedFlagOrReport(*this, gpsKey, true, path, output);
    // The second setting is read only when the first was valid, so an item with two bad settings
    // gets one message. Both checks come before the first write.
    const std::optional<bool> iptc = gps ? storedFlagOrReport(*this, iptcKey, true, path, output) : std::nullopt;
    if (!gps || !iptc)
        return;
    ExifToolManager &writer = ExifToolManager::sharedInstance();
    // The two strips are two rewrites of one change: when the second fails, the first is undone.
    std::optional<WholeChange> change;
    // The short circuit creates the change only when both strips are on. With gps on and iptc off,
    // change stays empty, because a single rewrite has no earlier step to undo. If the change
    // reports that it was not kept, nothing is written.
    if (*gps && *iptc && !change.emplace(path).kept()) {
        ErrorMessageHelper::shared().addTagsCouldNotBeChangedError(path, output);
        return;
    }
    if (*gps && !writer.stripGPSDataFromFileAtPath(path)) {
        ErrorMessageHelper::shared().addTagsCouldNotBeChangedError(path, output);
        return;
    }
    // Must stand between the two strips: the change is told that the first rewrite is done before
    // the second one starts.
    if (change)
        change->written();
    if (*iptc && !writer.stripIPTCLocationDataFromFileAtPath(path)) {
        ErrorMessageHelper::shared().addTagsCouldNotBeChangedError(path, output);
        // A null pointer is passed when the IPTC strip ran alone. Otherwise the GPS strip has
        // already succeeded and is the step to take back.
        ErrorMessageHelper::undoAfterFailure(change ? &*change : nullptr, output);
    }
}


QWidget *RemoveGPSDataAction::parameterView()
{
    return m_view.get([this] { return buildGPSParameterView(*this); });
}

} // namespace varnelle
