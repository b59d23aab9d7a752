#pragma once

#include "core/processing/ProcessingLoop.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class QWidget;

namespace varnelle {

class PerformWindow;

// One run's progress sheet. Its window is made and shown once the run has lasted a moment, or at once when
// the run has something to say before then (a question, an error, its summary): a run of a few files is
// over before anyone could read a sheet, and making one costs more than such a run. What the sheet would
// show meanwhile is kept here and shown when the window is made. The status line (the item at work, a
// droplet's progress message) is sampled a few times a second from what was last reported, so that a run
// of many small files neither wakes the main thread for every item nor redraws the sheet for texts nobody
// could read.
// Main thread, except the item feed, which the worker writes.
class PerformSheet : public QObject {
    Q_OBJECT
public:
    static constexpr int showDelayMs = 300;
    // How soon the window looks again when an alert was up as it was due.
    static constexpr int showRetryMs = 100;
    static constexpr int refreshIntervalMs = 250;
    // For tests: how long a run goes without its window (0: shown at once; negative: only when the run has
    // something to say). Applies to sheets made afterwards.
    static void setShowDelay(int milliseconds);

    // The newest item the worker reported; any thread.
    class ItemFeed {
    public:
        void set(const QString &path, qint64 count);
        // The newest item when it is newer than `seen` (which then becomes it).
        bool takeNewer(quint64 &seen, QString &path, qint64 &count) const;

    private:
        mutable std::mutex m_mutex;
        QString m_path;
        qint64 m_count = 0;
        quint64 m_serial = 0;
    };

    // parent: the main window the sheet belongs to, none for a free-standing window. The moment without
    // a window starts now.
    explicit PerformSheet(QWidget *parent);
    ~PerformSheet() override;

    // None until made.
    PerformWindow *window() const;
    // Makes the window, unless it is made, and shows it, with the newest item.
    void show();
    // Shown and not hidden since.
    bool isOpen() const { return m_open; }
    const std::shared_ptr<ItemFeed> &itemFeed() const { return m_itemFeed; }

    // What the sheet shows, kept until the window is made.
    void configure(qint64 totalNumberOfItems);
    void setPhaseFromDroplet(const QString &text);
    void setProgressMessageFromDroplet(const QString &text, qint64 count);
    void setFinishedState();
    void setStoppedState();
    // A summary is there to be read: it shows the window.
    void displaySummary(const QString &header, const QString &label);
    bool autoDismissWhenFinished() const;
    // The end of a run without a summary: the window, when it is up, goes.
    void dismiss();

signals:
    // The window has come up.
    void opened();
    // The window was up and has been hidden (its OK button, dismiss()).
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class End { none, finished, stopped };
    // Shows the newest item the worker reported, when there is a newer one.
    void refresh();
    void endRun(End end);
    void showEnd();
    // The delayed showing: not over an alert that is being answered.
    void showWhenNothingAsks();

    QPointer<QWidget> m_parent;
    QPointer<PerformWindow> m_window;
    std::shared_ptr<ItemFeed> m_itemFeed = std::make_shared<ItemFeed>();
    quint64 m_itemSeen = 0;
    QTimer m_showTimer;
    QTimer m_refreshTimer;
    std::optional<qint64> m_total;
    std::optional<QString> m_phase;
    std::optional<std::pair<QString, qint64>> m_message;
    bool m_messagePending = false;
    End m_end = End::none;
    bool m_open = false;
};

// What a run shows, handed from the worker to the sheet and the review prompter on the main thread. The
// item at work only goes into the sheet's feed; the rest is queued in the order of the calls.
class PerformProgress : public ProcessingProgress {
public:
    explicit PerformProgress(PerformSheet *sheet);

    void setCurrentlyProcessing(const QString &path, qint64 count) override;
    void willAskUser() override;
    void setFinishedState() override;
    void setStoppedState() override;
    void displaySummary(const ProcessingTotals &totals, qint64 totalItems,
                        const std::optional<QString> &actionSummary) override;
    void processingBatchFinished(qint64 succeeded, qint64 failed, bool userCancelled) override;

private:
    QPointer<PerformSheet> m_sheet;
    std::shared_ptr<PerformSheet::ItemFeed> m_itemFeed;
};

} // namespace varnelle
