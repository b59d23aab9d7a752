/*
 * Shows a small modal form for a preset's name and its codes, and lets OK through only once each
 * code shown is valid. A derived class chooses the title, the name label and which code fields
 * exist; its runWithName fills them and blocks in runWith until the dialog closes. The caller then
 * reads the texts through the getters, so the dialog object must outlive the run. A code field
 * pointer that stays null means the dialog does not ask for that code, and the shared steps skip
 * it.
 */
#include "actions/classic/CreatorTypeCodeDialogs.h"

#include "actions/classic/CreatorTypeCodeActions.h"
#include "platform/AppText.h"
#include "shell/controls/AlertPresenter.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace varnelle {

namespace {

// A code field: four characters fit, a few more are let in so that a pasted or prefilled text is shown
// whole and refused with a reason instead of being cut silently.
QLineEdit *codeField()
{
    auto *field = new QLineEdit;
    field->setMaxLength(32);
    field->setMinimumWidth(80);
    return field;
}

} // namespace

CodeDialogController::CodeDialogController(const QString &title, const QString &nameLabel, bool creatorField,
                                           bool typeField)
{
    setWindowTitle(title);
    setModal(true);
    // The layout is installed on the dialog, so the widgets added as rows become its children and
    // are deleted with it; none needs a delete of its own.
    auto *form = new QFormLayout(this);
    m_nameTextField = new QLineEdit;
    m_nameTextField->setMinimumWidth(260);
    form->addRow(nameLabel, m_nameTextField);
    if (creatorField) {
        m_creatorCodeTextField = codeField();
        form->addRow(tr("Creator code:"), m_creatorCodeTextField);
    }
    if (typeField) {
        m_typeCodeTextField = codeField();
        form->addRow(tr("Type code:"), m_typeCodeTextField);
    }
    // The role given to a button decides which signal it raises: AcceptRole leads to accepted and
    // RejectRole to rejected, whatever the labels say.
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton *okButton = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    okButton->setDefault(true);
    form->addRow(buttons);
    // OK validates first; the dialog's accept() is only reached through ok().
    connect(buttons, &QDialogButtonBox::accepted, this, &CodeDialogController::ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &CodeDialogController::cancel);
}

int CodeDialogController::runWith(const QString &name, const QString &creator, const QString &type)
{
    m_nameTextField->setText(name);
    if (m_creatorCodeTextField)
        m_creatorCodeTextField->setText(creator);
    if (m_typeCodeTextField)
        m_typeCodeTextField->setText(type);
    // Cleared on every run, so that an OK from an earlier run of the same object cannot count for
    // this one.
    m_shouldAddData = false;
    setWindowModality(Qt::ApplicationModal);
    // Compare the result with okCode and don't test it as a truth value: QDialog's Rejected is 0,
    // but cancelCode is 2.
    return exec() == QDialog::Accepted ? okCode : cancelCode;
}

// Checks the creator code before the type code and stops at the first fault, so one press of OK
// raises at most one alert. The name is not checked and may be empty.
bool CodeDialogController::validate()
{
    struct Check {
        QLineEdit *field;
        const char *title;
        const char *lengthMessage;
        const char *characterMessage;
    };
    const Check checks[] = {
        {m_creatorCodeTextField, QT_TRANSLATE_NOOP("App", "Invalid Creator Code."),
         QT_TRANSLATE_NOOP("App", "The creator code must be 4 characters long"),
         QT_TRANSLATE_NOOP("App", "The creator code may only hold letters, digits, spaces and the punctuation of plain "
                                  "ASCII")},
        {m_typeCodeTextField, QT_TRANSLATE_NOOP("App", "Invalid Type Code."),
         QT_TRANSLATE_NOOP("App", "The type code must be 4 characters long"),
         QT_TRANSLATE_NOOP("App", "The type code may only hold letters, digits, spaces and the punctuation of plain "
                                  "ASCII")},
    };
    for (const Check &check : checks) {
        if (!check.field || VRNCTAction::codeFromString(check.field->text()))
            continue;
        AlertPresenter::Alert alert;
        alert.style = AlertPresenter::Style::informational;
        alert.title = tr(check.title);
        // The length is tested first: "ABC" gets the length message, while four characters that
        // still form no code get the character message.
        alert.text = tr(check.field->text().size() != 4 ? check.lengthMessage : check.characterMessage);
        alert.buttons = QStringList{tr("Cancel")};
        alert.escapeButton = 0;
        AlertPresenter::current().ask(alert, this);
        // The dialog is still open here, so the focus goes back to the field that needs
        // correcting.
        check.field->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

void CodeDialogController::ok()
{
    if (!validate())
        return;
    // Set before done(), which ends the exec() in runWith, so the flag already holds when the
    // caller goes on.
    m_shouldAddData = true;
    done(QDialog::Accepted);
}

void CodeDialogController::cancel()
{
    m_shouldAddData = false;
    done(QDialog::Rejected);
}

// QDialog calls this for Escape and for closing the window. It is safe to route it to cancel()
// because that ends in done() and not in reject(), which would recurse.
void CodeDialogController::reject()
{
    cancel();
}

AddCreatorAndTypeCodeDialogController::AddCreatorAndTypeCodeDialogController()
    : CodeDialogController(tr("Add Creator And Type Code"), tr("Description:"), true, true)
{
}

int AddCreatorAndTypeCodeDialogController::runWithName(const QString &name, const QString &creator, const QString &type)
{
    return runWith(name, creator, type);
}

QString AddCreatorAndTypeCodeDialogController::getName() const
{
    return m_nameTextField->text();
}

// No null test is needed, since this class's constructor asks for both code fields.
QString AddCreatorAndTypeCodeDialogController::getCreatorCode() const
{
    return m_creatorCodeTextField->text();
}

QString AddCreatorAndTypeCodeDialogController::getTypeCode() const
{
    return m_typeCodeTextField->text();
}

AddCreatorCodeDialogController::AddCreatorCodeDialogController()
    : CodeDialogController(tr("Add Creator Code"), tr("Application name:"), true, false)
{
}

int AddCreatorCodeDialogController::runWithName(const QString &name, const QString &code)
{
    // The empty type text goes nowhere: this dialog has no type field, and runWith skips a null
    // one.
    return runWith(name, code, {});
}

QString AddCreatorCodeDialogController::getApplicationName() const
{
    return m_nameTextField->text();
}

QString AddCreatorCodeDialogController::getCreatorCode() const
{
    return m_creatorCodeTextField->text();
}

AddTypeCodeDialogController::AddTypeCodeDialogController()
    : CodeDialogController(tr("Add Type Code"), tr("Document name:"), false, true)
{
}

int AddTypeCodeDialogController::runWithName(const QString &name, const QString &code)
{
    return runWith(name, {}, code);
}

QString AddTypeCodeDialogController::getDocumentName() const
{
    return m_nameTextField->text();
}

QString AddTypeCodeDialogController::getTypeCode() const
{
    return m_typeCodeTextField->text();
}

} // namespace varnelle
