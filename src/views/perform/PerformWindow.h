#pragma once

#include "shell/controls/NiblessViewController.h"

#include <QDialog>
#include <QPixmap>
#include <QPointer>

#include <memory>
#include <optional>

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace varnelle {

class SpinningWheel;

// The content of the progress sheet: the application's icon, a spinning wheel, a header, a bar and a
// status text; at the end of a run, the summary and an OK button. While a run goes the status text is one
// line of a fixed size, a long path cut in its middle, so that a new text never lays the sheet out again;
// the summary gets the room it needs. Views are touched on the main thread only; the composing
// displaySummary may be called from the worker and queues its display.
class PerformViewController : public NiblessViewController {
    Q_OBJECT
public:
    static constexpr int width = 640;
    static constexpr int height = 256;
    static constexpr int pictureSize = 128;
    static constexpr int margin = 20;
    static constexpr int columnSpacing = 16;
    static constexpr int headerSpacing = 8; // between the wheel and the header
    // The status text's line: the wall less its margins and the picture's column.
    static constexpr int statusTextWidth = width - 2 * margin - pictureSize - columnSpacing;
    // The picture beside the texts: the application's window icon, or the style's file-contents icon.
    static QPixmap picture();

    QWidget *mainWall() const { return m_mainWall; }
    QLabel *imageView() const { return m_imageView; }
    SpinningWheel *spinningWheel() const { return m_spinningWheel; }
    QProgressBar *linearProgressIndicator() const { return m_linearProgressIndicator; }
    QLabel *label() const { return m_label; }
    QLabel *header() const { return m_header; }
    // How many times the status text has changed since the sheet was built, for tests.
    int statusTextChanges() const { return m_statusTextChanges; }
    qint64 totalNumberOfItems() const { return m_totalNumberOfItems; }
    QPushButton *okButton() const { return m_okButton; }
    bool autoDismissWhenFinished() const { return m_autoDismissWhenFinished; }
    void setAutoDismissWhenFinished(bool on) { m_autoDismissWhenFinished = on; }

    void configure(qint64 totalNumberOfItems);
    void setCurrentlyProcessing(const QString &path, qint64 count);
    void setPhaseFromDroplet(const QString &text);
    void setProgressMessageFromDroplet(const QString &text, qint64 count);
    void setFinishedState();
    void setStoppedState();
    // Composes the summary on the calling thread and queues its display on the main thread.
    void displaySummary(qint64 itemsSuccessfullyProcessed, qint64 itemsIgnored, qint64 itemsSkippedByUser,
                        qint64 itemsWithErrors, qint64 totalItemsProcessed, bool userCancelled,
                        const std::optional<QString> &actionSummary);
    void displaySummary(const QString &header, const QString &label);

    // The summary's words, any thread.
    static QString summaryText(qint64 itemsSuccessfullyProcessed, qint64 itemsIgnored, qint64 itemsSkippedByUser,
                               qint64 itemsWithErrors, qint64 totalItemsProcessed,
                               const std::optional<QString> &actionSummary);
    // "Successfully processed." only for a run in which nothing failed and nothing was skipped or stopped.
    static QString summaryHeader(qint64 itemsSkippedByUser, qint64 itemsWithErrors, bool userCancelled);

    void build() override;
    void viewWillAppear();
    void viewWillDisappear();

private:
    friend class NiblessViewController;
    PerformViewController() = default;
    void okPressed();
    // One line, cut in its middle where it is too long.
    void setStatusLine(const QString &text);

    QGridLayout *m_grid = nullptr;
    bool m_statusIsOneLine = true;
    int m_statusTextChanges = 0;

    QPointer<QWidget> m_mainWall;
    QLabel *m_imageView = nullptr;
    SpinningWheel *m_spinningWheel = nullptr;
    QProgressBar *m_linearProgressIndicator = nullptr;
    QLabel *m_label = nullptr;
    QLabel *m_header = nullptr;
    qint64 m_totalNumberOfItems = 0;
    QPushButton *m_okButton = nullptr;
    bool m_autoDismissWhenFinished = true;
};

// The sheet's window: titled only, asking for no close control; Escape does not dismiss it. A window manager
// that draws a close button anyway gets the answer of the sheet's default button.
class PerformWindow : public QDialog {
    Q_OBJECT
public:
    // A new window with its controller built; parent: the main window it is a sheet of (none for a
    // free-standing window).
    static PerformWindow *makeWindow(QWidget *parent);
    ~PerformWindow() override;

    PerformViewController *performViewController() const { return m_performViewController.get(); }

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    explicit PerformWindow(QWidget *parent);
    std::unique_ptr<PerformViewController> m_performViewController;
};

} // namespace varnelle
