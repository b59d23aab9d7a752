/*
 * Turns text typed into a file dialog into navigation: one function resolves it to an existing
 * folder, the other shows that folder.
 */
#include "views/support/FilePanelFolders.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace varnelle {

QString folderTypedInPanel(const QString &typed, const QString &shown)
{
    if (typed.isEmpty())
        return QString();
    QString path = typed;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path.replace(0, 1, QDir::homePath());
    // An absolute path is left alone: with /home/a shown, "docs" becomes /home/a/docs while "/tmp"
    // stays /tmp.
    path = QDir(shown).absoluteFilePath(path);
    return QFileInfo(path).isDir() ? QDir::cleanPath(path) : QString();
}

void enterFolderInPanel(QFileDialog &panel, const QString &folder)
{
    // When no child has this name, only the directory changes.
    QLineEdit *field = panel.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (field && field->completer() && field->completer()->popup())
        field->completer()->popup()->hide();
    panel.setDirectory(folder);
    if (field)
        field->clear();
}

} // namespace varnelle
