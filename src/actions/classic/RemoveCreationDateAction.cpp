/*
 * Writes one fixed instant as a file's creation date and, in the derived action, as its
 * modification date too. The derived class overrides just the name and a yes/no method; the base
 * class asks that method both when it executes and when it builds the parameter view, so the two
 * stay in step.
 */
#include "actions/classic/RemoveCreationDateAction.h"

#include "actions/classic/DateAction.h"
#include "actions/classic/FileDatesParameterView.h"
#include "core/actions/ErrorMessageHelper.h"
#include "metadata/attributes/CustomFileManager.h"
#include "metadata/writers/FileDateWriter.h"
#include "platform/files/FileAttributes.h"

#include <QCoreApplication>

namespace varnelle {


Date RemoveCreationDateAction::removedDate()
{
    return Date::fromUnixSeconds(double(FileAttributes::macEpochUnixSeconds));
}

QString RemoveCreationDateAction::actionName() const
{
    return QStringLiteral("remove creation date");
}

bool RemoveCreationDateAction::shouldRemoveModificationDate() const
{
    return false;
}

void RemoveCreationDateAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    const QString path = input.value(QString::fromLatin1(contextkeys::inputPath)).toString();
    const Date removed = removedDate();
    // An empty optional means that no modification date is handed to the writer; for the derived
    // action both arguments hold the same instant.
    const std::optional<Date> modification = shouldRemoveModificationDate() ? std::optional<Date>(removed) : std::nullopt;
    if (!FileDateWriter::shared().setDates(path, removed, modification))
        ErrorMessageHelper::shared().addGenericFileSystemDateError(path, output);
}

void RemoveCreationDateAction::addPreviewDataFor(const QString &path, QVariantMap &row)
{
    // The base goes first, so the two file dates inserted below replace any values it left under
    // the same keys.
    BaseAction::addPreviewDataFor(path, row);
    CustomFileManager &files = CustomFileManager::instance();
    row.insert(QStringLiteral("creation"), previewDateValue(files.fileCreationDate(path)));
    row.insert(QStringLiteral("modification"), previewDateValue(files.fileModificationDate(path)));
}

QWidget *RemoveCreationDateAction::parameterView()
{
    return m_view.get([&] { return buildRemoveDatesParameterView(shouldRemoveModificationDate()); });
}

QString RemoveCreationDateAndModificationDateAction::actionName() const
{
    return QStringLiteral("remove creation and modification date");
}

bool RemoveCreationDateAndModificationDateAction::shouldRemoveModificationDate() const
{
    return true;
}

} // namespace varnelle
