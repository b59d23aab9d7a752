#include "views/main/AddPanel.h"

#include "platform/FilePath.h"
#include "platform/files/DirectoryWalker.h"
#include "platform/files/PathChecks.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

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
    for (QAbstractItemView *view : findChildren<QAbstractItemView *>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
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
