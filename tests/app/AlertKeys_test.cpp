// Escape on the program's alerts that offer Help, pressed in the real message boxes.
#include "app/ApplyRunner.h"
#include "core/actions/ErrorMessageHelper.h"
#include "core/processing/DateChecker.h"
#include "core/processing/ProcessingLoop.h"
#include "shell/controls/AlertPresenter.h"
#include "views/dialogs/GenericDontShowAgainDialogController.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using namespace varnelle;

namespace {

// Shows each alert in its message box, as the program does, and presses Escape in it once. A help page
// asked for is noted instead of opened; a box that Escape left up is put away by hand and noted.
class EscapePresser : public AlertPresenter {
public:
    Answer ask(const Alert &alert, QWidget *parent) override
    {
        QTimer poll;
        poll.setInterval(10);
        bool pressed = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            if (!pressed) {
                pressed = true;
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            stayedUp = true;
            box->done(QDialog::Rejected);
        });
        poll.start();
        answer = AlertPresenter::ask(alert, parent);
        return answer;
    }
    void openHelp(const QUrl &url) override { helpOpened << url; }

    Answer answer;
    bool stayedUp = false;
    QList<QUrl> helpOpened;
};

// Shows a dialog of the droplet information kind, which asks the current presenter.
void runDialog(const char *name)
{
    GenericDontShowAgainDialogController(QString::fromLatin1(name), nullptr).run();
}

} // namespace

// Escape never presses Help: it presses the alert's cancel button, or where there is none, what its
// default button (the first) does. "There were no files selected for processing." once took Escape for its
// Help button, "Editing a Droplet" and the before-1972 warning (one button and help) ignored it.
TEST(AlertKeys, EscapeNeverPressesHelp)
{
    struct Case {
        const char *alert;
        std::function<void()> show;
        int escapeAnswer; // the button Escape presses
    };
    const Case cases[] = {
        {"There were no files selected for processing.",
         [] { AlertPresenter::current().ask(ApplyRunner::noFilesAlert(), nullptr); }, 0},
        {"About Droplets", [] { runDialog(GenericDontShowAgainDialogController::dropletInformation); }, 1},
        {"Editing a Droplet", [] { runDialog(GenericDontShowAgainDialogController::dropletEditModeInformation); }, 0},
        {"A file cannot be modified before it is created.",
         [] {
             AlertPresenter::current().ask(
                 *ProcessingLoop::questionAlert(QString::fromLatin1(ErrorMessageHelper::ASK_ABOUT_INCONSISTENT_DATE),
                                                QStringLiteral("/photos/a.jpg")),
                 nullptr);
         },
         1},
        {"The date that you have selected is before the 1st of January 1972.",
         [] { AlertPresenter::current().ask(DateChecker::before1972Alert(), nullptr); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.alert);
        EscapePresser presser;
        AlertPresenter::setCurrent(&presser);
        c.show();
        AlertPresenter::setCurrent(nullptr);
        EXPECT_FALSE(presser.stayedUp) << "Escape did nothing";
        EXPECT_EQ(presser.answer.button, c.escapeAnswer);
        EXPECT_TRUE(presser.helpOpened.isEmpty());
    }
}
