#pragma once

#include <QDialog>

class QLineEdit;

namespace varnelle {

// The small modal dialogs in which a new creator or type code preset is typed: a description and the
// code field(s). OK is refused, with an alert that names the faulty code, until every code is four
// characters that fit in a code; the fields are the results, read after the dialog closed.
class CodeDialogController : public QDialog {
    Q_OBJECT
public:
    // The button that closed the dialog: 1 OK, 2 Cancel.
    enum Code { okCode = 1, cancelCode = 2 };

    bool shouldAddData() const { return m_shouldAddData; }
    // Validates; on success sets the flag and closes the dialog with OK.
    void ok();
    // Clears the flag and closes the dialog.
    void cancel();
    // Closing the window any other way counts as Cancel.
    void reject() override;

protected:
    CodeDialogController(const QString &title, const QString &nameLabel, bool creatorField, bool typeField);
    // Shows the texts and runs the dialog application-modally; the closing button's code.
    int runWith(const QString &name, const QString &creator, const QString &type);

    QLineEdit *m_nameTextField = nullptr;
    QLineEdit *m_creatorCodeTextField = nullptr;
    QLineEdit *m_typeCodeTextField = nullptr;

private:
    // The alert for the first faulty code; false when one was shown.
    bool validate();
    bool m_shouldAddData = false;
};

class AddCreatorAndTypeCodeDialogController : public CodeDialogController {
    Q_OBJECT
public:
    AddCreatorAndTypeCodeDialogController();
    int runWithName(const QString &name, const QString &creator, const QString &type);
    QString getName() const;
    QString getCreatorCode() const;
    QString getTypeCode() const;
};

class AddCreatorCodeDialogController : public CodeDialogController {
    Q_OBJECT
public:
    AddCreatorCodeDialogController();
    int runWithName(const QString &name, const QString &code);
    QString getApplicationName() const;
    QString getCreatorCode() const;
};

class AddTypeCodeDialogController : public CodeDialogController {
    Q_OBJECT
public:
    AddTypeCodeDialogController();
    int runWithName(const QString &name, const QString &code);
    QString getDocumentName() const;
    QString getTypeCode() const;
};

} // namespace varnelle
