// Times the XML property-list reader on texts made of references and on plain texts of the same size, next
// to Python's plistlib (when python3 is there) on the same files. Prints the median of the rounds in ms.
#include "platform/defaults/PropertyList.h"
#include "platform/plain/PlistText.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace varnelle;

namespace {

// Times each call of work by itself and returns the middle value, so one slow round does not shift
// the result as it would a mean. Rounds must be at least 1, or there is no element to return.
double medianMs(int rounds, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // For an even count this is the upper of the two middle values: 4 rounds give the third
    // smallest.
    return times[times.size() / 2];
}

// plistlib's own time to read the file, in ms (its start not counted); negative when it could not run.
double plistlibMs(const QString &path, int rounds)
{
    QProcess python;
    // The script reads the file once, outside its timing, and picks its median by the same rule as
    // medianMs, so the columns compare like with like.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import plistlib, sys, time\n"
                                 "data = open(sys.argv[1], 'rb').read()\n"
                                 "times = []\n"
                                 "for _ in range(int(sys.argv[2])):\n"
                                 "    start = time.perf_counter(); plistlib.loads(data)\n"
                                 "    times.append((time.perf_counter() - start) * 1000)\n"
                                 "print(sorted(times)[len(times) // 2])\n"),
                  path, QString::number(rounds)});
    // Waits without a time limit. A missing python3 makes the wait fail, and an exception in the
    // script gives a non-zero exit code; both end in -1.
    if (!python.waitForFinished(-1) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return -1;
    return python.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // Zero, negative or non-numeric arguments become 1, which keeps medianMs within its
    // precondition.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>note</key><string>";
    const QByteArray tail = "</string></dict></plist>\n";
    struct Case {
        const char *name;
        QByteArray xml;
    };
    // The reference is 5 bytes long, so a million of them match the 5,000,000 plain characters of
    // the next case byte for byte; only the decoding work differs.
    const Case cases[] = {
        {"1,000,000 \"&#60;\" in one text (5 MB)", head + QByteArray("&#60;").repeated(1000000) + tail},
        {"plain text of the same size", head + QByteArray(5000000, 'x') + tail},
        {"3 MB of plain text", head + QByteArray(3000000, 'x') + tail},
        {"4,999 keys and their texts (the value limit)", [] {
             QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>";
             for (int i = 0; i < 4999; ++i)
                 xml += "<key>key " + QByteArray::number(i) + "</key><string>value &amp; " + QByteArray::number(i) + "</string>";
             return xml + "</dict></plist>";
         }()},
    };
    std::printf("%-44s %10s %12s %12s %12s\n", "file", "bytes", "reader ms", "values ms", "plistlib ms");
    for (const Case &row : cases) {
        // A view into the case's own bytes, which live in the array for the whole loop, so no copy
        // enters the timing.
        const std::string_view bytes(row.xml.constData(), std::size_t(row.xml.size()));
        // Shared by both measurements. After one failed parse the && skips the remaining calls, so
        // the times of a row marked as refused do not measure parsing.
        bool read = true;
        const double reader = medianMs(rounds, [&] { read = read && plain::parsePropertyList(bytes).root != nullptr; });
        const double values = medianMs(rounds, [&] { read = read && propertyListFromData(row.xml).has_value(); });
        const QString path = dir.filePath(QStringLiteral("case.plist"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(row.xml);
        // Closing writes out what is still buffered, so Python finds the complete file. Each case
        // reuses the same name and truncates the previous content.
        file.close();
        const double python = plistlibMs(path, rounds);
        std::printf("%-44s %10lld %12.1f %12.1f %12.1f%s\n", row.name, static_cast<long long>(row.xml.size()), reader,
                    values, python, read ? "" : "  (refused!)");
    }
    return 0;
}
