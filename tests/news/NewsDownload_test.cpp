#include "news/JsonNode.h"
#include "news/NewsDownload.h"

#include "platform/BuildSettings.h"
#include "platform/net/NetworkModule.h"

#include "NewsTestServer.h"
#include "support/QtTestHelpers.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace varnelle;
using varnelle::test::spinUntil;

namespace {

// A feed server that never ends its body (100 MB), writing only as fast as the reader takes it in, so
// that what it sent shows what the download let in. Framing: chunked, until the connection closes, or
// with a declared length.
class EndlessFeedServer : public QObject {
public:
    enum class Framing { chunked, untilClose, declaredLength };
    static constexpr qint64 bodySize = 100LL * 1024 * 1024;

    explicit EndlessFeedServer(Framing framing) : m_framing(framing)
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            socket->setParent(this);
            connect(socket, &QTcpSocket::disconnected, this, [this] { m_hungUp = true; });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                m_request += socket->readAll();
                if (m_started || !m_request.contains("\r\n\r\n"))
                    return;
                m_started = true;
                QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
                if (m_framing == Framing::chunked)
                    head += "Transfer-Encoding: chunked\r\n";
                else if (m_framing == Framing::declaredLength)
                    head += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
                socket->write(head + "Connection: close\r\n\r\n");
                connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { feed(socket); });
                feed(socket);
            });
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/news.json").arg(m_server.serverPort())); }
    qint64 sent() const { return m_sent; }
    bool hungUp() const { return m_hungUp; }

private:
    void feed(QTcpSocket *socket)
    {
        static const QByteArray piece(64 * 1024, '[');
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024
               && m_sent < bodySize) {
            socket->write(m_framing == Framing::chunked ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n"
                                                        : piece);
            m_sent += piece.size();
        }
    }

    Framing m_framing;
    QTcpServer m_server;
    QByteArray m_request;
    bool m_started = false;
    bool m_hungUp = false;
    qint64 m_sent = 0;
};

qint64 peakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

// The size limit holds whatever the transfer encoding: the download ends soon after the body passes it,
// the server is not drained to the end, and this process never holds the body (its peak memory grows by
// far less than 64 MB).
TEST(NewsDownload, AnEndlessBodyIsCutOffAtTheLimitWhateverItsFraming)
{
    struct Row {
        const char *name;
        EndlessFeedServer::Framing framing;
    };
    const Row rows[] = {{"chunked", EndlessFeedServer::Framing::chunked},
                        {"until the connection closes", EndlessFeedServer::Framing::untilClose},
                        {"declared length", EndlessFeedServer::Framing::declaredLength}};
    const qint64 peakBefore = peakResidentKilobytes();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EndlessFeedServer server(row.framing);
        std::optional<NewsDownloadResult> result;
        const QPointer<NewsDownload> download =
            NewsDownload::start(server.url(), std::nullopt, 60, NewsDownload::defaultMaximumBytes, {},
                                [&](const NewsDownloadResult &r) { result = r; });
        ASSERT_TRUE(spinUntil([&] { return result.has_value(); }, 60000));
        // The download closed its connection and went, before the next one starts (and before the program
        // ends: the network thread would otherwise still hold the aborted request when the access manager goes).
        ASSERT_TRUE(spinUntil([&] { return download.isNull() && server.hungUp(); }, 60000));
        EXPECT_EQ(result->outcome, NewsDownloadResult::Outcome::tooLarge);
        EXPECT_TRUE(result->body.isEmpty());
        // Socket buffers on both sides hold a few megabytes at most.
        EXPECT_LT(server.sent(), 32LL * 1024 * 1024);
    }
    EXPECT_LT(peakResidentKilobytes() - peakBefore, 64 * 1024);
}

// Cancelling closes the connection at once: it does not wait for the download's deferred deletion,
// which only a running event loop carries out, and the completion is never called.
TEST(NewsDownload, CancellingClosesTheConnectionAtOnce)
{
    test::NewsTestServer server;
    server.route("/hang", {200, {}, true});
    bool completed = false;
    QPointer<NewsDownload> download =
        NewsDownload::start(server.url("/hang"), std::nullopt, 60, NewsDownload::defaultMaximumBytes, {},
                            [&](const NewsDownloadResult &) { completed = true; });
    ASSERT_TRUE(spinUntil([&] { return server.paths.size() == 1; }, 10000));
    download->cancel();
    EXPECT_TRUE(spinUntil([&] { return server.hungUp == 1; }, 10000));
    EXPECT_FALSE(completed);
}

// The feed's JSON reader refuses a document nested deeper than its limit instead of running out of stack.
TEST(NewsDownload, DeeplyNestedJsonIsRefused)
{
    QString error;
    EXPECT_EQ(parseJson(QByteArray(50000, '[') + QByteArray(50000, ']'), &error), std::nullopt);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(parseJson(QByteArray(200, '[') + QByteArray(200, ']')));
}

// Without the network module a download ends as a transport error that names the module, after start()
// has returned, and the next download after the module is back works.
TEST(NewsDownload, AMissingNetworkModuleEndsTheDownloadWithAnErrorNamingIt)
{
    test::NewsTestServer server;
    server.route("/feed", {200, "{}", false});
    const QString missing = QDir(QString::fromUtf8(build::buildDir)).filePath(QStringLiteral("no-such/varnelle-network.so"));
    net::NetworkModule::reloadForTesting(missing);
    std::optional<NewsDownloadResult> result;
    NewsDownload::start(server.url("/feed"), std::nullopt, 60, NewsDownload::defaultMaximumBytes, {},
                        [&](const NewsDownloadResult &r) { result = r; });
    EXPECT_FALSE(result);
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }, 10000));
    net::NetworkModule::reloadForTesting(std::nullopt);
    EXPECT_EQ(result->outcome, NewsDownloadResult::Outcome::transportError);
    EXPECT_TRUE(result->errorText.contains(missing)) << qPrintable(result->errorText);
    EXPECT_TRUE(server.paths.empty());

    result.reset();
    NewsDownload::start(server.url("/feed"), std::nullopt, 60, NewsDownload::defaultMaximumBytes, {},
                        [&](const NewsDownloadResult &r) { result = r; });
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }, 10000));
    EXPECT_EQ(result->outcome, NewsDownloadResult::Outcome::finished);
    EXPECT_EQ(result->httpStatus, 200);
    EXPECT_EQ(result->body, QByteArray("{}"));
}

// Plain http is allowed only to this computer, whatever way the address is written.
TEST(NewsDownload, LoopbackHosts)
{
    const struct {
        const char *url;
        bool allowed;
    } rows[] = {
        {"http://localhost:8080/a", true},     {"http://LOCALHOST/a", true},       {"http://127.0.0.1/a", true},
        {"http://127.200.3.4/a", true},        {"http://[::1]:99/a", true},        {"http://[::ffff:127.0.0.1]/a", true},
        {"http://128.0.0.1/a", false},         {"http://[::2]/a", false},          {"http://[::ffff:10.0.0.1]/a", false},
        {"http://localhost.example.com/a", false}, {"http://127.0.0.1.example.com/a", false},
        {"https://news.example.com/a", true},  {"ftp://127.0.0.1/a", false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(news_addresses::isAllowedFeedAddress(QUrl(QString::fromLatin1(row.url))), row.allowed) << row.url;
}
