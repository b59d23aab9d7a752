#pragma once

#include <QTextBrowser>

#include <functional>
#include <optional>

namespace varnelle {

// Shows one news page or product tile: Qt's rich-text subset, nothing more. No script runs, forms and
// refreshes do nothing, and nothing the page names is fetched (images and style sheets from elsewhere
// are left out), so a page cannot reach the network or the disk. A clicked link never navigates inside
// the view: anchors within the page scroll to them, everything else goes to openNewsLink() with the
// token the owner gives.
class NewsPageView : public QTextBrowser {
    Q_OBJECT
public:
    NewsPageView(std::function<QString()> campaignToken, QString logPrefix, QWidget *parent = nullptr);

    void setCampaignTokenSource(std::function<QString()> source) { m_campaignToken = std::move(source); }
    // Replaces the content; relative links resolve against `base`. A page that refusalOf() refuses is not
    // shown (the view is emptied) and the reason is answered.
    std::optional<QString> showPage(const QString &html, const QUrl &base);
    // Why a page is not to be shown: larger than a news page is, or nesting its elements deeper than one
    // does. Laying out such a page would hold the main thread for minutes or run it out of stack, so it is
    // measured first, in one linear pass that reads tags as the rich-text reader does.
    static std::optional<QString> refusalOf(QStringView html);
    static constexpr qsizetype maximumPageCharacters = 512 * 1024;
    static constexpr int maximumPageDepth = 64;
    // What a click on `link` does (also called for clicks).
    void activateLink(const QUrl &link);

    QVariant loadResource(int type, const QUrl &name) override;

protected:
    void changeEvent(QEvent *event) override;

private:
    // White paper and black ink on a dark palette; the palette as it is on a light one.
    void applyPaper();

    std::function<QString()> m_campaignToken;
    QString m_logPrefix;
};

} // namespace varnelle
