/*
 * Turns a JSON manifest of small HTML pages into a fixed-width, two-column grid in a window of its
 * own. The channel overload of show loads the tiles and hands them to the tile overload, which
 * drops the excluded product, builds the window and fills it. Both share one static pointer to the
 * current window and retire the old one before opening another. The scroll view must exist before
 * the tiles are added, since each tile view is a child of its document widget. Campaign tokens are
 * kept per view and looked up when a view asks for one.
 */
#include "news/OtherProductsWindow.h"

#include "news/NewsItemWindow.h"
#include "news/NewsPageView.h"
#include "news/NewsSettings.h"
#include "platform/Log.h"
#include "platform/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace varnelle {

namespace {

constexpr int tileWidth = 380;
constexpr int tileHeight = 250;
constexpr int gap = 12;
constexpr int margin = 16;
constexpr int windowWidth = margin + tileWidth + gap + tileWidth + margin; // 804
// Applies to the manifest as well as to each tile page; a file of exactly 262144 bytes is still
// read.
constexpr qint64 maximumTileBytes = 256 * 1024;

// A QPointer turns null by itself when the window is destroyed, so current() never hands out a
// dangling pointer.
QPointer<OtherProductsWindow> &currentWindow()
{
    static QPointer<OtherProductsWindow> window;
    return window;
}

void logOtherProducts(const QString &text)
{
    systemLog(QStringLiteral("OtherProductsWindow: ") + text);
}

// Gaps lie only between rows, margins above and below: 3 rows give 750 + 24 + 32 = 806. Expects at
// least one row.
int heightForRows(int rows)
{
    return rows * tileHeight + (rows - 1) * gap + 2 * margin;
}

// A missing file reports size 0, passes the size test and is then refused by open(). An empty file
// gives an empty array, which is not the same as none.
std::optional<QByteArray> readSmallFile(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || file.size() > maximumTileBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

OtherProductsWindow *OtherProductsWindow::current()
{
    return currentWindow().data();
}

// The manifest is all or nothing, while tiles fail one by one: a page that can't be read is logged
// and left out, and the others keep their manifest order. An empty manifest array is valid but
// ends as none.
std::optional<std::vector<OtherProductsWindow::Tile>> OtherProductsWindow::loadBundledTiles(JsonNewsItem::Channel channel,
                                                                                            const QString &folder)
{
    const QString folderName =
        channel == JsonNewsItem::Channel::mas ? QStringLiteral("OtherProductsMAS") : QStringLiteral("OtherProducts");
    const QString directory = folder.isEmpty() ? resourcePath(QStringLiteral("news/") + folderName) : folder;
    const std::optional<QByteArray> manifest =
        readSmallFile(directory.isEmpty() ? QString() : QDir(directory).filePath(QStringLiteral("product-tiles.json")));
    // A manifest that couldn't be read becomes a null document, which is no array, so it takes the
    // same path as broken JSON.
    const QJsonDocument document = manifest ? QJsonDocument::fromJson(*manifest) : QJsonDocument();
    bool valid = document.isArray();
    for (const QJsonValue &entry : document.array())
        valid = valid && entry.isObject() && entry.toObject().value(QStringLiteral("name")).isString()
                && entry.toObject().value(QStringLiteral("file")).isString();
    if (!valid) {
        logOtherProducts(QStringLiteral("product-tiles.json not found or invalid in %1").arg(folderName));
        return std::nullopt;
    }
    std::vector<Tile> tiles;
    for (const QJsonValue &entry : document.array()) {
        const QString name = entry.toObject().value(QStringLiteral("name")).toString();
        const QString file = entry.toObject().value(QStringLiteral("file")).toString();
        // Only the last extension is dropped and ".html" is put in its place below, so "a.b.txt"
        // gives the slug "a.b" and reads "a.b.html".
        const QString slug = QFileInfo(file).completeBaseName();
        // Only a plain file name inside the tile folder is read.
        const bool plain = !slug.isEmpty() && !file.contains(QLatin1Char('/')) && !file.startsWith(QLatin1Char('.'));
        const std::optional<QByteArray> html =
            plain ? readSmallFile(QDir(directory).filePath(slug + QStringLiteral(".html"))) : std::nullopt;
        if (!html) {
            logOtherProducts(QStringLiteral("missing tile: %1").arg(file));
            continue;
        }
        tiles.push_back({name, slug, QString::fromUtf8(*html)});
    }
    if (tiles.empty())
        return std::nullopt;
    return tiles;
}

void OtherProductsWindow::show(const std::optional<QString> &excludingProductName, JsonNewsItem::Channel channel)
{
    // The old window goes before the tiles are loaded, so it is closed even when loading finds
    // nothing to show.
    if (OtherProductsWindow *old = currentWindow().data()) {
        old->close();
        old->deleteLater();
        currentWindow().clear();
    }
    const std::optional<std::vector<Tile>> tiles = loadBundledTiles(channel);
    if (!tiles) {
        logOtherProducts(QStringLiteral("no product tiles available"));
        return;
    }
    show(excludingProductName, *tiles);
}

// The product name is compared exactly, including case; without a name every tile stays. When
// called from the channel overload, the pointer is already clear and the first block does nothing.
void OtherProductsWindow::show(const std::optional<QString> &excludingProductName, const std::vector<Tile> &all)
{
    if (OtherProductsWindow *old = currentWindow().data()) {
        old->close();
        // Deletion waits for the event loop, and until then the QPointer would still lead to the
        // closed window; hence the explicit clear.
        old->deleteLater();
        currentWindow().clear();
    }
    std::vector<Tile> tiles;
    for (const Tile &tile : all)
        if (!excludingProductName || tile.name != *excludingProductName)
            tiles.push_back(tile);
    if (tiles.empty())
        return;
    // The window has no parent and the static QPointer doesn't own it; the next show() closes and
    // deletes it.
    auto *window = new OtherProductsWindow;
    window->setupScrollView();
    currentWindow() = window;
    window->populateTiles(tiles);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // Centring comes after populateTiles, which sets the final size. Without a primary screen
        // the position is left to the window system.
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    // The qualifier is needed because the static show overloads hide QWidget::show().
    window->QWidget::show();
    window->raise();
    window->activateWindow();
}

OtherProductsWindow::OtherProductsWindow() : QWidget(nullptr, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
{
    const AppWindowPresentation presentation = AppWindowPresentation::current();
    setWindowTitle(presentation.title(QCoreApplication::translate("App", "Other Products")));
    // Set before the window is shown, because changing window flags hides a visible widget.
    if (presentation.shouldFloat())
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    AppWindowPresentation::closeOnEscape(this);
    // A provisional height; populateTiles replaces it once the number of rows is known.
    resize(windowWidth, 300);
}

void OtherProductsWindow::setupScrollView()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scrollView = new QScrollArea(this);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the document at the fixed size populateTiles gives it instead of stretching it to the
    // viewport.
    m_scrollView->setWidgetResizable(false);
    m_documentView = new QWidget;
    m_scrollView->setWidget(m_documentView);
    layout->addWidget(m_scrollView);
}

NewsPageView *OtherProductsWindow::createTileWebView()
{
    auto *view = new NewsPageView({}, QStringLiteral("OtherProductsWindow"), m_documentView);
    // The token is fetched through the callback, so it may be registered after the view is made.
    view->setCampaignTokenSource([this, view] { return campaignToken(view); });
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return view;
}

// A view without a registered token gets the plain "otherproducts".
QString OtherProductsWindow::campaignToken(const NewsPageView *view) const
{
    return m_webViewCampaignTokens.value(view, QStringLiteral("otherproducts"));
}

void OtherProductsWindow::populateTiles(const std::vector<Tile> &tiles)
{
    const int n = int(tiles.size());
    // Rounds up, so an odd last tile gets its own row: 5 tiles give 2 + 1 = 3 rows. At most three
    // rows are visible; the rest is reached by scrolling.
    const int rows = n / 2 + n % 2;
    const int documentHeight = heightForRows(rows);
    const int visible = std::min(rows, 3);
    const int contentHeight = heightForRows(visible);
    m_documentView->setFixedSize(windowWidth, documentHeight);
    setFixedSize(windowWidth, contentHeight);
    // Loosens the minimum just set by setFixedSize while the maximum stays. Two rows (544 high)
    // can be shrunk to 300 but not enlarged; one row (282) stays fixed.
    setMinimumSize(windowWidth, std::min(300, contentHeight));

    const QUrl base(QString::fromUtf8(news_settings::productTilesBaseURL));
    QPainterPath corners;
    corners.addRoundedRect(QRectF(0, 0, tileWidth, tileHeight), 12, 12);
    const QRegion roundedTile(corners.toFillPolygon().toPolygon());
    for (int i = 0; i < n; ++i) {
        const int column = i % 2;
        const int row = i / 2;
        NewsPageView *view = createTileWebView();
        // Tile 3 is in column 1, row 1: x = 392 + 16 = 408, y = 262 + 16 = 278.
        view->setGeometry(column * (tileWidth + gap) + margin, row * (tileHeight + gap) + margin, tileWidth, tileHeight);
        view->setMask(roundedTile);
        // A refused page is only logged; its view keeps its cell, so the later tiles don't move
        // up.
        if (const std::optional<QString> refusal = view->showPage(tiles[size_t(i)].html, base))
            systemLog(QStringLiteral("OtherProductsWindow: the tile %1 is not shown: %2").arg(tiles[size_t(i)].slug, *refusal));
        m_webViewCampaignTokens.insert(view, QStringLiteral("otherproducts-") + tiles[size_t(i)].slug);
        m_webViews.push_back(view);
    }
    m_scrollView->verticalScrollBar()->setValue(0);
}

} // namespace varnelle
