#pragma once

#include "core/processing/ProcessingLoop.h"
#include "shell/controls/NiblessViewController.h"

#include <QDialog>
#include <QPixmap>
#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace varnelle {

class SpinningWheel;

// The content of the progress sheet: the application's icon, a spinning wheel, a header, a bar and a
// status text; at the end of a run, the summary and an OK button. Views are touched on the main thread
// only; the composing displaySummary may be called from the worker and queues its display.
class PerformViewController : public NiblessViewController {
    Q_OBJECT
public:
    static constexpr int width = 640;
    static constexpr int height = 256;
    static constexpr int pictureSize = 128;
    // The picture beside the texts: the application's window icon, or the style's file-contents icon.
    static QPixmap picture();

    QWidget *mainWall() const { return m_mainWall; }
    QLabel *imageView() const { return m_imageView; }
    SpinningWheel *spinningWheel() const { return m_spinningWheel; }
    QProgressBar *linearProgressIndicator() const { return m_linearProgressIndicator; }
    QLabel *label() const { return m_label; }
    QLabel *header() const { return m_header; }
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

// What a run shows, moved from the worker to the sheet and the review prompter on the main thread. Item
// updates are coalesced: the sheet shows the newest item whenever the main thread gets to it, and a run of
// many small files does not flood the main thread with one update per item.
class PerformProgress : public ProcessingProgress {
public:
    explicit PerformProgress(PerformViewController *controller);

    void setCurrentlyProcessing(const QString &path, qint64 count) override;
    void setFinishedState() override;
    void setStoppedState() override;
    void displaySummary(const ProcessingTotals &totals, qint64 totalItems,
                        const std::optional<QString> &actionSummary) override;
    void processingBatchFinished(qint64 succeeded, qint64 failed, bool userCancelled) override;

private:
    void showPendingItem();

    QPointer<PerformViewController> m_controller;
    struct Pending {
        std::mutex mutex;
        QString path;
        qint64 count = 0;
        bool queued = false;
    };
    std::shared_ptr<Pending> m_pending = std::make_shared<Pending>();
};

} // namespace varnelle
