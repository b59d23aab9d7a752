#pragma once

#include <QDialog>

class QTabWidget;

namespace varnelle {

// A modal dialog that offers the formats a list can be saved in, one tab each, with Save, Cancel and
// Help. The caller reads the button's code from run() and the chosen format from getFormatChoice().
// Main thread.
class SaveListWindowController : public QDialog {
    Q_OBJECT
public:
    enum Choice { none = 0, save = 1, cancel = 2, help = 3 };

    explicit SaveListWindowController(QWidget *parent = nullptr);

    // Shows the dialog application-modally; the code of the button that closed it, none otherwise.
    int run();
    int choice() const { return m_choice; }
    // The index of the selected format's tab.
    int getFormatChoice() const;
    QTabWidget *tab() const { return m_tab; }

private:
    void finish(int code);

    QTabWidget *m_tab = nullptr;
    int m_choice = none;
};

} // namespace varnelle
