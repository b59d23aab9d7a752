#pragma once

#include <QFileDialog>

namespace varnelle {

// The Add panel: one dialog in which files and folders can be picked together, several at once.
// Qt's own dialog picks either files or folders, so this is Qt's non-native dialog showing both, whose
// Add button takes whatever is selected (a double click still opens a folder). Return in the name field on
// a typed folder's path goes into that folder, as a path typed to get somewhere; Return in the list on a
// selection adds it.
class AddPanel : public QFileDialog {
    Q_OBJECT
public:
    explicit AddPanel(QWidget *parent = nullptr, const QString &startFolder = QString());
    // The chosen items, in the panel's order, once accepted.
    QStringList chosenPaths() const { return m_chosen; }

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The folder the name field's text names on its own (a path, a name in the folder shown, "~"); empty
    // when it names no folder or several items.
    QString typedFolder() const;
    QStringList m_chosen;
};

} // namespace varnelle
