/*
 * Builds a dialog with one explanatory page per format and maps each button to a result code.
 * run() blocks in exec() and returns what finish() stored; getFormatChoice() reads the current tab
 * and still works after the dialog has closed. The order of the addTab() calls defines the format
 * numbers: 0 is plain text, 1 is CSV.
 */
#include "views/dialogs/SaveListWindowController.h"

#include "platform/AppText.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace varnelle {

namespace {

QWidget *formatPage(const QString &description)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(description);
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addStretch(1);
    return page;
}

} // namespace

SaveListWindowController::SaveListWindowController(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(appText("Save List"));
    m_tab = new QTabWidget;
    m_tab->addTab(formatPage(appText("One line per item: its full path.")), appText("Plain Text"));
    m_tab->addTab(formatPage(appText("One row per item, the columns of the preview separated by commas, for "
                                     "spreadsheets.")),
                  appText("CSV"));
    auto *buttons = new QDialogButtonBox;
    QPushButton *save = buttons->addButton(appText("Save"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttons->addButton(appText("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton *help = buttons->addButton(appText("Help"), QDialogButtonBox::HelpRole);
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, [this] { finish(Choice::save); });
    connect(cancel, &QPushButton::clicked, this, [this] { finish(Choice::cancel); });
    connect(help, &QPushButton::clicked, this, [this] { finish(Choice::help); });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tab);
    layout->addWidget(buttons);
    setMinimumSize(420, 220);
}

int SaveListWindowController::run()
{
    // Escape and the window's close button bypass finish(), so without this reset a second run
    // could return the code of the first.
    m_choice = none;
    setWindowModality(Qt::ApplicationModal);
    exec();
    return m_choice;
}

int SaveListWindowController::getFormatChoice() const
{
    return m_tab->currentIndex();
}

void SaveListWindowController::finish(int code)
{
    // Stored before done(), which emits finished(): a slot that reads choice() there already finds
    // the new code.
    m_choice = code;
    done(code);
}

} // namespace varnelle
