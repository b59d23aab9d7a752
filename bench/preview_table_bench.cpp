// Fills the preview table with 100,000 rows whose preview values are stored, and prints the time to the
// first paint, the time to scroll one page (mean and worst of 100 pages), and the memory the view adds
// per row (resident and peak resident growth from just before the view exists to after the scrolling).

#include "core/model/DataModel.h"
#include "core/model/Node.h"
#include "core/preview/PreviewData.h"
#include "views/preview/DragAndDropTableView.h"
#include "views/preview/PreviewTableViewController.h"

#include <QApplication>
#include <QFile>
#include <QScrollBar>

#include <chrono>
#include <cstdio>

using namespace varnelle;

namespace {
// Resident and peak resident size of this process, in KiB.
std::pair<long, long> memoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    long rss = 0, hwm = 0;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                rss = line.mid(6).trimmed().split(' ').first().toLong();
            if (line.startsWith("VmHWM:"))
                hwm = line.mid(6).trimmed().split(' ').first().toLong();
        }
    return {rss, hwm};
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };

    constexpr int rowCount = 100000;
    DataModel model;
    PreviewData data;
    std::vector<NodePtr> nodes;
    nodes.reserve(rowCount);
    for (int i = 0; i < rowCount; ++i) {
        const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
        const QString path = QStringLiteral("/bench/photos/folder %1/").arg(i / 1000) + name;
        nodes.push_back(std::make_shared<FileNode>(name, path, name, i % 1000 == 0, true));
        data.addData(path, PreviewDisplayRow{
                               {QStringLiteral("creation"), PreviewDisplayStringWrapper::present(QStringLiteral("3 Mar 2021\n10:00:00"))},
                               {QStringLiteral("new_creation"), PreviewDisplayStringWrapper::present(QStringLiteral("4 Mar 2021\n10:00:00"))},
                               {QStringLiteral("lock"), PreviewDisplayStringWrapper::present(QStringLiteral("false"))}});
    }
    model.columnList.setValue({QStringLiteral("creation"), QStringLiteral("lock")});
    model.doubleHeightPreview.setValue(true);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const auto [rssBefore, hwmBefore] = memoryKiB();

    const auto started = Clock::now();
    auto controller = NiblessViewController::make<PreviewTableViewController>(model, data);
    DragAndDropTableView *table = controller->tableView();
    table->resize(1000, 700);
    table->show();
    controller->setNodes(nodes);
    table->viewport()->grab(); // renders the visible rows now
    const double firstPaint = ms(Clock::now() - started);

    QScrollBar *bar = table->verticalScrollBar();
    double total = 0, worst = 0;
    constexpr int pages = 100;
    for (int page = 0; page < pages; ++page) {
        const auto t0 = Clock::now();
        bar->setValue(bar->value() + bar->pageStep() * 9); // apart, so every page draws rows not drawn before
        table->viewport()->grab(); // renders the visible rows now
        const double took = ms(Clock::now() - t0);
        total += took;
        worst = std::max(worst, took);
    }
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const auto [rssAfter, hwmAfter] = memoryKiB();

    std::printf("preview table, %d rows\n", rowCount);
    std::printf("  first paint:           %8.1f ms (goal < 200 ms)\n", firstPaint);
    std::printf("  one page of scrolling: %8.2f ms mean, %.2f ms worst of %d (goal < 16 ms)\n", total / pages, worst, pages);
    std::printf("  memory added by view:  %8.1f bytes/row resident, %.1f bytes/row peak (goal < 1024)\n",
                double(rssAfter - rssBefore) * 1024.0 / rowCount, double(std::max(hwmAfter - hwmBefore, rssAfter - rssBefore)) * 1024.0 / rowCount);
    return 0;
}
