#include "news/NewsPageView.h"

#include "news/NewsLinks.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QStringList>

namespace varnelle {

namespace {

// The rich-text reader's tags, read as it reads them: every "<" starts a tag (blanks may follow it), "<!--"
// runs to "-->", other "<!" declarations to ">", a word is quoted ("…" or '…') or runs to a blank, "<", "=",
// ">" or "/>", and a start tag ends at the next ">" (a "/" before it closes the element at once). An element
// opens one level until its closing tag, which closes whatever opened inside it; elements that hold nothing
// open none. Where the reader places an element higher than this count does (its rules for tables,
// paragraphs and misplaced elements), the count is the deeper one.
class PageDepth {
public:
    explicit PageDepth(QStringView html) : m_text(html) {}

    // Whether the elements nest at most `limit` levels.
    bool staysWithin(int limit)
    {
        while (m_pos < m_text.size()) {
            const qsizetype next = m_text.indexOf(u'<', m_pos);
            if (next < 0)
                return true;
            m_pos = next + 1;
            tag();
            if (m_open.size() > limit)
                return false;
        }
        return true;
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
    QStringList m_open;

    bool at(QChar c, qsizetype offset = 0) const
    {
        return m_pos + offset < m_text.size() && m_text[m_pos + offset] == c;
    }
    static bool isBlank(QChar c) { return c.isSpace() && c != QChar::ParagraphSeparator; }
    void skipBlanks()
    {
        while (m_pos < m_text.size() && isBlank(m_text[m_pos]))
            ++m_pos;
    }
    void skipPast(QChar end)
    {
        const qsizetype found = m_text.indexOf(end, m_pos);
        m_pos = found < 0 ? m_text.size() : found + 1;
    }

    QStringView word()
    {
        const qsizetype start = m_pos;
        if (at(u'"')) {
            ++m_pos;
            skipPast(u'"');
            return m_text.mid(start + 1, std::max<qsizetype>(0, m_pos - start - 2));
        }
        if (at(u'\'')) {
            ++m_pos;
            // A quote after a backslash does not end the word.
            while (m_pos < m_text.size()) {
                const QChar c = m_text[m_pos++];
                if (c == u'\'' && m_text[m_pos - 2] != u'\\')
                    break;
            }
            return m_text.mid(start + 1, std::max<qsizetype>(0, m_pos - start - 2));
        }
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c == u'>' || (c == u'/' && at(u'>', 1)) || c == u'<' || c == u'=' || isBlank(c))
                break;
            ++m_pos;
        }
        return m_text.mid(start, m_pos - start);
    }

    void attributes()
    {
        while (m_pos < m_text.size()) {
            skipBlanks();
            if (at(u'>') || at(u'/'))
                return;
            if (word().isEmpty())
                return;
            skipBlanks();
            if (at(u'=')) {
                ++m_pos;
                skipBlanks();
                word();
            }
        }
    }

    void open(const QString &name)
    {
        // A paragraph or list item ends the one it stands in (and a paragraph the text styles open in it).
        if (name == QLatin1String("p")) {
            static const QStringList styles = {
                QStringLiteral("b"),    QStringLiteral("i"),    QStringLiteral("u"),     QStringLiteral("em"),
                QStringLiteral("strong"), QStringLiteral("span"), QStringLiteral("a"),   QStringLiteral("font"),
                QStringLiteral("small"), QStringLiteral("big"), QStringLiteral("code"),  QStringLiteral("tt"),
                QStringLiteral("s"),    QStringLiteral("sub"),  QStringLiteral("sup")};
            qsizetype at = m_open.size() - 1;
            while (at >= 0 && styles.contains(m_open[at]))
                --at;
            if (at >= 0 && m_open[at] == name)
                m_open.erase(m_open.begin() + at, m_open.end());
        } else if (name == QLatin1String("li") && !m_open.isEmpty() && m_open.last() == name) {
            m_open.removeLast();
        }
        // A cell ends the cell before it, a row the row (and cell) before it.
        const auto isCell = [](const QString &open) { return open == QLatin1String("td") || open == QLatin1String("th"); };
        if (isCell(name) || name == QLatin1String("tr")) {
            if (!m_open.isEmpty() && isCell(m_open.last()))
                m_open.removeLast();
            if (name == QLatin1String("tr") && !m_open.isEmpty() && m_open.last() == name)
                m_open.removeLast();
        }
        // A cell or row outside a table gets the table (and row) it lacks.
        if ((name == QLatin1String("td") || name == QLatin1String("th")) && !m_open.contains(QLatin1String("tr")))
            m_open << QStringLiteral("table") << QStringLiteral("tr");
        else if (name == QLatin1String("tr") && !m_open.contains(QLatin1String("table")))
            m_open << QStringLiteral("table");
        m_open << name;
    }

    void tag()
    {
        skipBlanks();
        if (at(u'!')) {
            ++m_pos;
            if (at(u'-') && at(u'-', 1)) {
                const qsizetype end = m_text.indexOf(u"-->", m_pos + 2);
                m_pos = end < 0 ? m_text.size() : end + 3;
            } else {
                skipPast(u'>');
            }
            return;
        }
        if (at(u'/')) {
            ++m_pos;
            const QString name = word().toString().toLower().trimmed();
            skipPast(u'>');
            if (name.isEmpty())
                return;
            const qsizetype found = m_open.lastIndexOf(name);
            if (found >= 0)
                m_open.erase(m_open.begin() + found, m_open.end());
            return;
        }
        const QString name = word().toString().toLower();
        if (m_pos < m_text.size() && m_text[m_pos].isSpace())
            attributes();
        bool closed = false;
        while (m_pos < m_text.size() && m_text[m_pos] != u'>') {
            closed = closed || m_text[m_pos] == u'/';
            ++m_pos;
        }
        ++m_pos;
        static const QStringList empty = {QStringLiteral("img"), QStringLiteral("hr"), QStringLiteral("br"),
                                          QStringLiteral("meta")};
        if (!name.isEmpty() && !closed && !empty.contains(name))
            open(name);
    }
};

} // namespace

std::optional<QString> NewsPageView::refusalOf(QStringView html)
{
    if (html.size() > maximumPageCharacters)
        return QStringLiteral("the page is larger than %1 KB").arg(maximumPageCharacters / 1024);
    if (!PageDepth(html).staysWithin(maximumPageDepth))
        return QStringLiteral("the page nests its elements deeper than %1 levels").arg(maximumPageDepth);
    return std::nullopt;
}

NewsPageView::NewsPageView(std::function<QString()> campaignToken, QString logPrefix, QWidget *parent)
    : QTextBrowser(parent), m_campaignToken(std::move(campaignToken)), m_logPrefix(std::move(logPrefix))
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    connect(this, &QTextBrowser::anchorClicked, this, &NewsPageView::activateLink);
    applyPaper();
}

void NewsPageView::changeEvent(QEvent *event)
{
    QTextBrowser::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyPaper();
}

void NewsPageView::applyPaper()
{
    // Pages are written for white paper, as a browser shows a page that names no colours of its own; their
    // own greys and dark colours would vanish on a dark palette's base. On a light palette the page takes
    // the palette as it is.
    const QPalette around = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
    if (around.color(QPalette::Base).lightness() >= 128) {
        setPalette(QPalette());
        return;
    }
    QPalette paper;
    paper.setColor(QPalette::Base, Qt::white);
    paper.setColor(QPalette::Text, Qt::black);
    setPalette(paper);
}

std::optional<QString> NewsPageView::showPage(const QString &html, const QUrl &base)
{
    std::optional<QString> refusal = refusalOf(html);
    setHtml(refusal ? QString() : html);
    // Pages draw their own margins; a coloured banner reaches the edges.
    document()->setDocumentMargin(0);
    document()->setBaseUrl(base);
    return refusal;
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
