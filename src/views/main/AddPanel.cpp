#include "views/main/AddPanel.h"

#include "platform/FilePath.h"
#include "platform/files/DirectoryWalker.h"
#include "platform/files/PathChecks.h"
#include "views/support/FilePanelFolders.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>

namespace varnelle {

AddPanel::AddPanel(QWidget *parent, const QString &startFolder) : QFileDialog(parent)
{
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    const QString add = QCoreApplication::translate("App", "Add");
    setWindowTitle(add);
    setLabelText(QFileDialog::Accept, add);
    if (!startFolder.isEmpty() && QFileInfo(startFolder).isDir())
        setDirectory(startFolder);
    // Folders are chosen like files: several items of either kind may be selected at once.
    for (QAbstractItemView *view : findChildren<QAbstractItemView *>()) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // The folder's own list and detail views; not the sidebar of places.
        if (view->objectName() == QLatin1String("listView") || view->objectName() == QLatin1String("treeView"))
            view->installEventFilter(this);
    }
}

QString AddPanel::typedFolder() const
{
    const QLineEdit *field = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    const QString typed = field ? field->text() : QString();
    // Names in double quotes are several items to add.
    if (typed.contains(QLatin1Char('"')))
        return QString();
    return folderTypedInPanel(typed, directory().absolutePath());
}

bool AddPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (auto *view = qobject_cast<QAbstractItemView *>(watched);
                view && view->selectionModel() && view->selectionModel()->hasSelection()) {
                // The list would open a selected folder; Return takes the selection, as the Add button does.
                accept();
                return true;
            }
        }
    }
    return QFileDialog::eventFilter(watched, event);
}

namespace {

// Qt's dialog lists a name that is not UTF-8 with replacement marks in place of its odd bytes, and hands
// that name back, which names no file. The item is the folder's one entry that Qt lists under that name;
// none, or several that Qt cannot tell apart, give nothing.
QString listedItem(const QString &chosen)
{
    const QFileInfo info(chosen);
    QString found;
    int matches = 0;
    walkDirectory(info.absolutePath(), [&](const DirectoryEntry &entry) {
        // Decoded the way Qt decoded it for the list, only to compare.
        if (QFile::decodeName(nativePath(entry.name)) == info.fileName()) {
            found = entry.path;
            ++matches;
        }
        return WalkStep::skipContents;
    });
    return matches == 1 ? found : QString();
}

} // namespace

void AddPanel::accept()
{
    // Return in the name field (the Add button, clicked, has the focus itself): a typed folder is entered.
    QLineEdit *field = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (field && focusWidget() == field) {
        if (const QString folder = typedFolder(); !folder.isEmpty()) {
            enterFolderInPanel(*this, folder);
            // Qt's panel names its button "Open" while a folder is typed; it adds again.
            setLabelText(QFileDialog::Accept, QCoreApplication::translate("App", "Add"));
            return;
        }
    }
    QStringList chosen;
    for (const QString &path : selectedFiles()) {
        // Checked by its bytes: Qt's own check finds the file behind a name with replacement marks.
        if (!itemIsGone(path))
            chosen << path;
        else if (const QString item = listedItem(path); !item.isEmpty())
            chosen << item;
    }
    if (chosen.isEmpty())
        return; // nothing that exists is selected: the panel stays open
    m_chosen = chosen;
    // Past QFileDialog::accept(), which would open a selected folder instead of choosing it.
    QDialog::accept();
}

} // namespace varnelle
