#pragma once

#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace varnelle {

class UserDefaults;

// An information dialog with up to five buttons and a "Do not show this message again" check box. It is
// the program's one alert with a suppression check box (AlertPresenter), so it looks like every other
// such question and tests answer it the same way. Each window name stands for one dialog whose texts
// are kept here. Main thread.
class GenericDontShowAgainDialogController {
public:
    // Codes of the buttons; run() answers one of them.
    enum Choice { none = 0, ok = 1, cancel = 2, help = 3, forthButton = 4, fifthButton = 5 };

    // The dialogs (window names) and the settings keys that, once present, keep each from showing.
    static constexpr const char *dropletInformation = "Droplet Information";
    static constexpr const char *dropletEditModeInformation = "Droplet Edit Mode Information";
    static constexpr const char *dontShowDropletInformationAgainKey = "don't show droplet information again";
    static constexpr const char *dontShowDropletEditInformationAgainKey = "don't show droplet edit information again";

    struct Button {
        QString title;
        int code;
    };
    struct Content {
        QString title;
        QString text;
        std::vector<Button> buttons; // in order; the first is the default
        int escapeCode = none;       // the code Escape gives; none leaves Escape without effect
    };

    // The dialog of a window name; a name with no dialog is a programming error and stops the program.
    explicit GenericDontShowAgainDialogController(const QString &windowNibName, QWidget *parent = nullptr);

    // Shows the dialog modally and answers the code of the button that closed it (none when it was
    // closed otherwise).
    int run();
    int choice() const { return m_choice; }
    // Whether the check box was ticked, whichever button closed the dialog.
    bool showAgainCheckBoxState() const { return m_checkBoxState; }

    // The rule of every such dialog: it does not show while its key exists; when it is closed with the
    // box ticked, true is stored under the key. Answers the code, or nothing when the dialog was not shown.
    static std::optional<int> runUnlessSuppressed(const QString &windowNibName, const QString &suppressionKey,
                                                  QWidget *parent = nullptr);
    static std::optional<int> runUnlessSuppressed(const QString &windowNibName, const QString &suppressionKey,
                                                  UserDefaults &defaults, QWidget *parent = nullptr);

    // The texts and buttons of a window name's dialog.
    static Content contentFor(const QString &windowNibName);

private:
    Content m_content;
    QWidget *m_parent;
    int m_choice = none;
    bool m_checkBoxState = false;
};

} // namespace varnelle
