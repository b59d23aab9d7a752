#include "platform/BuildSettings.h"
#include "platform/net/NetworkModule.h"

#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace varnelle;
using namespace varnelle::net;

namespace {

// The files mapped into this process whose names contain `part`.
QStringList mappedLibraries(const QString &part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        const QString path = slash >= 0 ? QString::fromUtf8(line.mid(slash)) : QString();
        if (path.contains(part) && !found.contains(path))
            found << path;
    }
    return found;
}

} // namespace

// Qt Network comes in with the module at the first use, not with the program; a file is then read
// through the module as the program reads its feeds.
TEST(NetworkModule, LoadsAtTheFirstUseAndReadsThroughIt)
{
    if (!NetworkModule::loadTried()) {
        EXPECT_TRUE(mappedLibraries(QStringLiteral("libQt6Network")).isEmpty());
    }
    QString problem;
    NetworkBackend *backend = NetworkModule::backend(&problem);
    ASSERT_NE(backend, nullptr) << qPrintable(problem);
    EXPECT_FALSE(mappedLibraries(QStringLiteral("libQt6Network")).isEmpty());

    test::TempDir dir;
    const QString path = dir.path() + QStringLiteral("/-feed\nname.json");
    const QByteArray content(100000, 'x');
    ASSERT_TRUE(test::writeFile(path, content));
    HttpGetRequest request;
    request.url = QUrl::fromLocalFile(path);
    QByteArray body;
    int finishedCount = 0;
    std::unique_ptr<HttpGet> get;
    HttpGetHandlers handlers;
    handlers.readyRead = [&] { body += get->read(1000); };
    handlers.finished = [&] { ++finishedCount; };
    get = backend->get(request, std::move(handlers));
    ASSERT_TRUE(test::spinUntil([&] { return finishedCount > 0; }));
    body += get->readAll();
    EXPECT_TRUE(get->succeeded()) << qPrintable(get->errorText());
    EXPECT_EQ(body, content);
    EXPECT_EQ(finishedCount, 1);
}

// A module that is missing, or a library that is not the module, gives an error that names it, every time.
TEST(NetworkModule, AMissingOrForeignModuleIsAClearError)
{
    const QStringList qtCore = mappedLibraries(QStringLiteral("libQt6Core.so"));
    ASSERT_FALSE(qtCore.isEmpty());
    const struct {
        QString path;
        const char *says;
    } rows[] = {
        {QDir(QString::fromUtf8(build::buildDir)).filePath(QStringLiteral("no-such/varnelle-network.so")),
         "could not be loaded"},
        {qtCore.first(), "does not belong to this version"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(qPrintable(row.path));
        QString problem;
        EXPECT_EQ(NetworkModule::loadFrom(row.path, &problem), nullptr);
        EXPECT_TRUE(problem.contains(row.path) && problem.contains(QLatin1String(row.says))) << qPrintable(problem);

        NetworkModule::reloadForTesting(row.path);
        QString first;
        QString second;
        EXPECT_EQ(NetworkModule::backend(&first), nullptr);
        EXPECT_EQ(NetworkModule::backend(&second), nullptr);
        EXPECT_EQ(first, problem);
        EXPECT_EQ(second, problem);
    }
    NetworkModule::reloadForTesting(std::nullopt);
    EXPECT_NE(NetworkModule::backend(), nullptr);
}
