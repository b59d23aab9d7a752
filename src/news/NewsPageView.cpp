#include "news/NewsPageView.h"

#include "news/NewsLinks.h"

namespace varnelle {

NewsPageView::NewsPageView(std::function<QString()> campaignToken, QString logPrefix, QWidget *parent)
    : QTextBrowser(parent), m_campaignToken(std::move(campaignToken)), m_logPrefix(std::move(logPrefix))
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    connect(this, &QTextBrowser::anchorClicked, this, &NewsPageView::activateLink);
}

void NewsPageView::showPage(const QString &html, const QUrl &base)
{
    setHtml(html);
    // Pages draw their own margins; a coloured banner reaches the edges.
    document()->setDocumentMargin(0);
    document()->setBaseUrl(base);
}

void NewsPageView::activateLink(const QUrl &link)
{
    const QUrl base = document()->baseUrl();
    if (link.isRelative() && link.path().isEmpty() && link.hasFragment()) {
        scrollToAnchor(link.fragment());
        return;
    }
    const QUrl resolved = link.isRelative() && base.isValid() ? base.resolved(link) : link;
    openNewsLink(resolved, m_campaignToken ? m_campaignToken() : QString(), m_logPrefix);
}

QVariant NewsPageView::loadResource(int, const QUrl &)
{
    // QTextBrowser would read relative names from the disk; a page from the network must not.
    return {};
}

} // namespace varnelle
