#include "views/perform/PerformSheet.h"

#include <QApplication>

#include "platform/queues/Queues.h"
#include "views/perform/PerformWindow.h"
#include "views/perform/ReviewPrompter.h"

#include <QEvent>

#include <atomic>

namespace varnelle {

namespace {
std::atomic<int> g_showDelayMs{PerformSheet::showDelayMs};
} // namespace

void PerformSheet::setShowDelay(int milliseconds)
{
    g_showDelayMs.store(milliseconds);
}

void PerformSheet::ItemFeed::set(const QString &path, qint64 count)
{
    std::lock_guard lock(m_mutex);
    m_path = path;
    m_count = count;
    ++m_serial;
}

bool PerformSheet::ItemFeed::takeNewer(quint64 &seen, QString &path, qint64 &count) const
{
    std::lock_guard lock(m_mutex);
    if (m_serial == seen)
        return false;
    seen = m_serial;
    path = m_path;
    count = m_count;
    return true;
}

PerformSheet::PerformSheet(QWidget *parent) : m_parent(parent)
{
    m_showTimer.setSingleShot(true);
    connect(&m_showTimer, &QTimer::timeout, this, &PerformSheet::showWhenNothingAsks);
    m_refreshTimer.setInterval(refreshIntervalMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &PerformSheet::refresh);
    if (const int delay = g_showDelayMs.load(); delay >= 0)
        m_showTimer.start(delay);
}

PerformSheet::~PerformSheet()
{
    if (m_window) {
        m_window->removeEventFilter(this);
        m_window->deleteLater();
    }
}

PerformWindow *PerformSheet::window() const
{
    return m_window.data();
}

void PerformSheet::showWhenNothingAsks()
{
    // A window coming up on its own would cover an alert the user is answering (the intake's, "no files"),
    // and could take the keys meant for it: it waits until the alert has gone.
    if (QWidget *modal = QApplication::activeModalWidget();
        modal && modal->isVisible() && !qobject_cast<PerformWindow *>(modal)) {
        m_showTimer.start(showRetryMs);
        return;
    }
    show();
}

void PerformSheet::show()
{
    m_showTimer.stop();
    if (!m_window) {
        m_window = PerformWindow::makeWindow(m_parent.data());
        m_window->installEventFilter(this);
        PerformViewController &sheet = *m_window->performViewController();
        if (m_total)
            sheet.configure(*m_total);
        if (m_phase)
            sheet.setPhaseFromDroplet(*m_phase);
        refresh();
        showEnd();
        // Blocking what a modal run of the dialog would block: its window, or for a free-standing sheet
        // the application.
        if (!m_parent)
            m_window->setWindowModality(Qt::ApplicationModal);
        m_window->show();
        m_open = true;
        if (m_end == End::none)
            m_refreshTimer.start();
        emit opened();
        return;
    }
    refresh();
}

void PerformSheet::refresh()
{
    if (!m_window)
        return;
    PerformViewController &sheet = *m_window->performViewController();
    // The droplet's messages come before its run's items; an item, once there, is the newer news.
    if (m_messagePending && m_message) {
        m_messagePending = false;
        sheet.setProgressMessageFromDroplet(m_message->first, m_message->second);
    }
    QString path;
    qint64 count = 0;
    if (m_itemFeed->takeNewer(m_itemSeen, path, count))
        sheet.setCurrentlyProcessing(path, count);
}

void PerformSheet::configure(qint64 totalNumberOfItems)
{
    m_total = totalNumberOfItems;
    if (m_window)
        m_window->performViewController()->configure(totalNumberOfItems);
}

void PerformSheet::setPhaseFromDroplet(const QString &text)
{
    m_phase = text;
    if (m_window)
        m_window->performViewController()->setPhaseFromDroplet(text);
}

void PerformSheet::setProgressMessageFromDroplet(const QString &text, qint64 count)
{
    // Shown with the next refresh, like the items.
    m_message = std::make_pair(text, count);
    m_messagePending = true;
}

void PerformSheet::setFinishedState()
{
    endRun(End::finished);
}

void PerformSheet::setStoppedState()
{
    endRun(End::stopped);
}

void PerformSheet::endRun(End end)
{
    // A run that is over brings up no window, unless for its summary. Where it stopped, the bar stays at the
    // last item it reached, not at the last one sampled.
    m_showTimer.stop();
    refresh();
    m_end = end;
    m_refreshTimer.stop();
    showEnd();
}

void PerformSheet::showEnd()
{
    if (!m_window)
        return;
    if (m_end == End::finished)
        m_window->performViewController()->setFinishedState();
    else if (m_end == End::stopped)
        m_window->performViewController()->setStoppedState();
}

void PerformSheet::displaySummary(const QString &header, const QString &label)
{
    show();
    m_refreshTimer.stop();
    m_window->performViewController()->displaySummary(header, label);
}

bool PerformSheet::autoDismissWhenFinished() const
{
    return !m_window || m_window->performViewController()->autoDismissWhenFinished();
}

void PerformSheet::dismiss()
{
    m_showTimer.stop();
    m_refreshTimer.stop();
    if (m_window)
        m_window->done(QDialog::Accepted);
}

bool PerformSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Hide && !event->spontaneous() && m_open) {
        m_open = false;
        m_refreshTimer.stop();
        emit closed();
    }
    return QObject::eventFilter(watched, event);
}

PerformProgress::PerformProgress(PerformSheet *sheet) : m_sheet(sheet), m_itemFeed(sheet->itemFeed()) {}

void PerformProgress::setCurrentlyProcessing(const QString &path, qint64 count)
{
    m_itemFeed->set(path, count);
}

void PerformProgress::willAskUser()
{
    // Queued ahead of the question, so the question comes over the sheet, naming the item it is about.
    runOnMainThreadAsync([sheet = m_sheet] {
        if (sheet)
            sheet->show();
    });
}

void PerformProgress::setFinishedState()
{
    runOnMainThreadAsync([sheet = m_sheet] {
        if (sheet)
            sheet->setFinishedState();
    });
}

void PerformProgress::setStoppedState()
{
    runOnMainThreadAsync([sheet = m_sheet] {
        if (sheet)
            sheet->setStoppedState();
    });
}

void PerformProgress::displaySummary(const ProcessingTotals &totals, qint64 totalItems,
                                     const std::optional<QString> &actionSummary)
{
    const QString header = PerformViewController::summaryHeader(totals.skipped, totals.failed, totals.stopped);
    const QString text = PerformViewController::summaryText(totals.succeeded, totals.ignored, totals.skipped,
                                                            totals.failed, totalItems, actionSummary);
    runOnMainThreadAsync([sheet = m_sheet, header, text] {
        if (sheet)
            sheet->displaySummary(header, text);
    });
}

void PerformProgress::processingBatchFinished(qint64 succeeded, qint64 failed, bool userCancelled)
{
    runOnMainThreadAsync([succeeded, failed, userCancelled] {
        ReviewPrompter::shared().processingBatchFinished(succeeded, failed, userCancelled);
    });
}

} // namespace varnelle
