// The main controller's side of the info pane: which rows are links, and what a pressed link does.
#include "app/InfoPaneLinks.h"

#include "app/ControllerHost.h"
#include "core/actions/ActionList.h"
#include "core/actions/CompositeAction.h"
#include "metadata/filetypes/FileExtensionHelper.h"
#include "metadata/tags/TagLibrary.h"
#include "platform/Log.h"
#include "views/infopane/InfoPaneRows.h"

#include <QDateTime>
#include <QRegularExpression>

namespace varnelle {

namespace {

// The embedded-date rows: the narrowing message the "EXIF date" action gets after the date.
struct EmbeddedDateLink {
    QString label;
    // Method names sent to the action without arguments, in this order, once the date is set.
    std::vector<const char *> narrowing;
};

std::vector<EmbeddedDateLink> embeddedDateLinks()
{
    using namespace InfoPaneLabel;
    return {
        {dateTimeOriginal(), {"switchToDateTimeOriginalOnly"}},
        {dateTimeDigitized(), {"switchToDateTimeDigitizedOnly"}},
        {contentCreationDate(), {"switchToContentCreationDateOnly"}},
        {quickTimeCreateDate(), {"switchToContentCreationDateOnly", "switchToQuickTimeCreateDateOnly"}},
        {QString::fromLatin1(quickTimeCreationDate), {"switchToQuickTimeCreationDateOnly"}},
        {QString::fromLatin1(mediaCreateDate), {"switchToMediaCreateDateOnly"}},
    };
}

// Sends a message the action declares invokable; an action of this build without it logs and goes on.
void sendToAction(QObject *action, const char *message, QGenericArgument first = QGenericArgument(),
                  QGenericArgument second = QGenericArgument())
{
    // A null action is caught before the call, and invokeMethod returns false when no invokable
    // method matches the name and arguments. The direct connection runs the method before
    // returning, so messages sent one after another take effect in that order. Arguments left at
    // their defaults are not passed.
    if (!action || !QMetaObject::invokeMethod(action, message, Qt::DirectConnection, first, second))
        ov_log("MainController: the current action does not take %s", message);
}

} // namespace

// Goes from the fixed answers to those that depend on the file: rows that are never links, rows
// that are links for any file, then rows whose date or tag must be writable in the file's format.
// The last return takes every label not named above it, so a new row that is not a tag needs its
// own test before it.
bool InfoPaneLinks::canChangeLabel(const QString &label, const QString &path) const
{
    using namespace InfoPaneLabel;
    if (path.isEmpty())
        return false;
    // The qualified call is needed because the parameter named path hides the label function of
    // the same name.
    if (label == name() || label == InfoPaneLabel::path() || label == exifVersion() || label == compositeCreateDate()
        || label == QLatin1String(quickTimeModifyDate))
        return false;
    if (label == creationDate() || label == modificationDate() || label == QLatin1String(whereFroms))
        return true;
    const FileExtensionHelper &types = FileExtensionHelper::shared();
    if (label == dateTimeOriginal() || label == dateTimeDigitized())
        return types.isExifTimestampWritingCompatibleFormat(path);
    if (label == contentCreationDate() || label == quickTimeCreateDate() || label == QLatin1String(quickTimeCreationDate)
        || label == QLatin1String(mediaCreateDate))
        return types.isMovieContentCreationWritingCompatibleFormatExtensions(path);
    return types.isExifTagWritingCompatibleFormat(path);
}

void InfoPaneLinks::select(const QString &label, const QVariant &value)
{
    using namespace InfoPaneLabel;
    if (!value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
        return;
    const std::shared_ptr<CompositeAction> composite = m_controller.compositeAction();
    // Makes the named action current and returns it for messages. An unknown name leaves the
    // selection unchanged and gives null, as does an action that is not a QObject; sendToAction()
    // then only logs.
    auto switchTo = [&composite](const char *actionName) -> QObject * {
        const int index = ActionList::sharedActionList().popUpMenuIndexForName(QString::fromLatin1(actionName));
        if (index < 0)
            return nullptr;
        composite->setPopupIndex(index);
        return dynamic_cast<QObject *>(composite->getCurrentAction().get());
    };
    // Converted before the row is known; a value that holds no date gives an invalid QDateTime,
    // which the tag branch does not use.
    const QDateTime date = value.toDateTime();
    if (label == creationDate() || label == modificationDate()) {
        QObject *action = switchTo(label == creationDate() ? "creation date" : "modification date");
        sendToAction(action, "setCombinedDate", Q_ARG(QDateTime, date));
        return;
    }
    for (const EmbeddedDateLink &link : embeddedDateLinks()) {
        if (label != link.label)
            continue;
        QObject *action = switchTo("EXIF date");
        sendToAction(action, "setCombinedDate", Q_ARG(QDateTime, date));
        // For the quickTimeCreateDate() row the action gets setCombinedDate, then
        // switchToContentCreationDateOnly, then switchToQuickTimeCreateDateOnly.
        for (const char *narrowing : link.narrowing)
            sendToAction(action, narrowing);
        return;
    }
    if (label == QLatin1String(whereFroms)) {
        // Choosing the action is enough here: it gets no value from the row, so the returned
        // pointer is not needed.
        switchTo("remove wherefroms");
        return;
    }
    // A tag row: its label is the tag's display name, perhaps followed by " [Group]".
    static const QRegularExpression groupSuffix(QStringLiteral(" \\[[^\\]]+\\]$"));
    // The pattern is anchored at the end, so only the last bracketed part goes: "Title [a] [b]"
    // becomes "Title [a]", and a label without such an ending stays whole.
    QString displayName = label;
    displayName.remove(groupSuffix);
    const QString tag = TagLibrary::sharedInstance().tagName(displayName);
    QObject *action = switchTo("change tag");
    sendToAction(action, "addTag", Q_ARG(QString, tag), Q_ARG(QString, value.toString()));
}

} // namespace varnelle
