#include "views/main/AddPanel.h"

#include <QAbstractItemView>
#include <QCoreApplication>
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

void AddPanel::accept()
{
    QStringList chosen;
    for (const QString &path : selectedFiles())
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
            chosen << path;
    if (chosen.isEmpty())
        return; // nothing that exists is selected: the panel stays open
    m_chosen = chosen;
    // Past QFileDialog::accept(), which would open a selected folder instead of choosing it.
    QDialog::accept();
}

} // namespace varnelle
