// The yardstick of startup_bench's window start: a bare Qt window with a one-row table and nothing of
// Varnelle. Prints "shown RSS_KIB LIBRARIES 0" once it is shown and painted, then ends.

#include <QApplication>
#include <QFile>
#include <QSet>
#include <QTableWidget>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QTableWidget table(1, 3);
    table.setItem(0, 0, new QTableWidgetItem(QStringLiteral("IMG_0001.jpg")));
    table.resize(900, 500);
    table.show();
    while (!table.isVisible())
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QSet<QByteArray> libraries;
    long rss = 0;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly))
        for (const QByteArray &line : maps.readAll().split('\n'))
            if (line.contains(".so"))
                libraries.insert(line.mid(line.lastIndexOf('/') + 1));
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                rss = line.mid(6).trimmed().split(' ').first().toLong();
    std::printf("shown %ld %d 0\n", rss, int(libraries.size()));
    std::fflush(stdout);
    std::_Exit(0);
}
