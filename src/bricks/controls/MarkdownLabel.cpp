/*
 * Shows Markdown in a read-only text view that fills the label, using one font size throughout and
 * no scroll bars. setMarkdown first rewrites line breaks, then lets Qt parse the text, and finally
 * evens out the fonts and headings. The label's height depends on its width, so both a new text
 * and a resize that changes the height tell the layout to ask again. The binding feeds setMarkdown
 * from a string variable after it is activated.
 */
#include "bricks/controls/MarkdownLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace varnelle {

namespace {

// Strips spaces and tabs only. Line breaks stay, unlike with QString::trimmed.
QString trimmedSpaces(const QString &line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && (line[start] == QLatin1Char(' ') || line[start] == QLatin1Char('\t')))
        ++start;
    while (end > start && (line[end - 1] == QLatin1Char(' ') || line[end - 1] == QLatin1Char('\t')))
        --end;
    return line.mid(start, end - start);
}

// Blank lines, lines starting with a dash and lines starting with a hash already have a meaning to
// the parser, so the break beside them must stay as it is.
bool keepsPlainBreak(const QString &line)
{
    const QString trimmed = trimmedSpaces(line);
    return trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('-')) || trimmed.startsWith(QLatin1Char('#'));
}

} // namespace

MarkDownMultiLineLabel::MarkDownMultiLineLabel(QWidget *parent) : QWidget(parent), m_textView(new QTextEdit(this))
{
    setTranslatesAutoresizingMaskIntoConstraints(this, false);
    m_textView->setReadOnly(true);
    m_textView->setTextInteractionFlags(Qt::NoTextInteraction);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the view nor its viewport fills its background, so whatever lies behind the label
    // shows through.
    m_textView->viewport()->setAutoFillBackground(false);
    m_textView->setAutoFillBackground(false);
    // With no margin, the document's height is the height of the text alone, which the label
    // reports as its own.
    m_textView->document()->setDocumentMargin(0);
    m_textView->setFocusPolicy(Qt::NoFocus);
    applyTextColor();
    // The text view is placed by Qt, not by constraints: it fills the label.
    m_textView->setGeometry(rect());
}

void MarkDownMultiLineLabel::setTextColor(const QColor &color)
{
    m_textColor = color;
    applyTextColor();
}

// The colour goes into the inner view's palette and not the label's own, so calling this from
// changeEvent does not raise another palette change on the label.
void MarkDownMultiLineLabel::applyTextColor()
{
    QPalette palette = m_textView->palette();
    palette.setColor(QPalette::Text, textColor());
    palette.setColor(QPalette::Base, Qt::transparent);
    m_textView->setPalette(palette);
}

void MarkDownMultiLineLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTextColor();
}

QFont MarkDownMultiLineLabel::font() const
{
    return m_textView->document()->defaultFont();
}

void MarkDownMultiLineLabel::setFont(const QFont &font)
{
    m_textView->document()->setDefaultFont(font);
}

// Markdown joins neighbouring lines into one paragraph, and two trailing spaces force a hard
// break. "a\nb" becomes "a  \nb", while "a\n- b" is unchanged because its second line starts with
// a dash. Nothing is added after the last line.
QString MarkDownMultiLineLabel::prepare(const QString &markdown)
{
    const QStringList lines = markdown.split(QLatin1Char('\n'));
    QString prepared;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        prepared += lines[i];
        if (i + 1 == lines.size())
            break;
        prepared += keepsPlainBreak(lines[i]) || keepsPlainBreak(lines[i + 1]) ? QStringLiteral("\n")
                                                                                 : QStringLiteral("  \n");
    }
    return prepared;
}

void MarkDownMultiLineLabel::setMarkdown(const QString &markdown)
{
    // Only the start of the whole text is looked at, and the result sets the weight for all of it.
    // A text that begins with an empty line does not count as a heading.
    const bool heading = trimmedSpaces(markdown).startsWith(QLatin1Char('#'));
    QTextDocument *document = m_textView->document();
    // Qt's parser keeps paragraphs as blocks and hard breaks as line separators, so every source line
    // already shows as its own line: no breaks are added after parsing (they would double the gaps).
    document->setMarkdown(prepare(markdown), QTextDocument::MarkdownDialectGitHub);
    QFont font = QApplication::font();
    font.setPointSizeF(systemFontSize(m_controlSize));
    if (heading)
        font.setWeight(QFont::Bold);
    QTextCursor cursor(document);
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    // Covering all font properties makes this size and weight replace the ones the parser gave to
    // single runs of text.
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    cursor.mergeCharFormat(format);
    // Headings carry their own size: every line takes the label's one size.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // The existing block format is copied and only its heading level cleared, so list and
        // spacing settings survive.
        QTextBlockFormat blockFormat = block.blockFormat();
        blockFormat.setHeadingLevel(0);
        QTextCursor(block).setBlockFormat(blockFormat);
    }
    document->setDefaultFont(font);
    // No real height is negative, so the next resize is certain to see a difference and ask for a
    // new layout.
    m_lastHeight = -1;
    invalidateIntrinsicContentSize(this);
    updateGeometry();
}

QStringList MarkDownMultiLineLabel::visibleLines() const
{
    QStringList lines;
    for (QTextBlock block = m_textView->document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        // Hard breaks lie inside a block as line separator characters, so one block can give
        // several lines. An empty block gives one empty line.
        for (const QString &line : text.split(QChar(QChar::LineSeparator)))
            lines.append(line);
    }
    return lines;
}

// Although const, this sets the document's text width, which wraps the text again. Before the
// label has a width the earlier text width is kept. A height of 40.2 is returned as 41.
int MarkDownMultiLineLabel::heightForCurrentWidth() const
{
    QTextDocument *document = m_textView->document();
    if (width() > 0)
        document->setTextWidth(width());
    return int(std::ceil(document->documentLayout()->documentSize().height()));
}

QSize MarkDownMultiLineLabel::sizeHint() const
{
    return QSize(-1, heightForCurrentWidth());
}

void MarkDownMultiLineLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_textView->setGeometry(rect());
    // The height follows the width: a new width may need a new height.
    const int height = heightForCurrentWidth();
    // Asking for a new layout only when the height differs keeps a resize from setting off further
    // layout passes without end.
    if (height != m_lastHeight) {
        m_lastHeight = height;
        invalidateIntrinsicContentSize(this);
    }
}

MarkdownLabelBinding::MarkdownLabelBinding(MarkDownMultiLineLabel *label, std::shared_ptr<ReadOnlyVariableType<QString>> variable)
    : m_label(label), m_variable(std::move(variable))
{
}

std::shared_ptr<Binding> MarkdownLabelBinding::activate()
{
    if (!m_label || !m_variable)
        qFatal("MarkdownLabelBinding activated without its label or its variable");
    // The guarded pointer lets the listener outlast the label: once the label is destroyed,
    // changes are ignored.
    QPointer<MarkDownMultiLineLabel> label = m_label;
    m_variable->addHotListener([label](const QString &markdown) {
        if (label)
            label->setMarkdown(markdown);
    });
    return shared_from_this();
}

void MarkdownLabelBinding::unbind()
{
    m_label = nullptr;
    m_variable.reset();
}

namespace BuildDirectivesNamespace {

std::pair<BindingPtr, QWidget *> StaticMarkdownLabel::buildLeaf() const
{
    // Fixed text is set at once, so there is no binding to return.
    auto *label = new MarkDownMultiLineLabel;
    label->setMarkdown(markdown);
    return {nullptr, label};
}

std::pair<BindingPtr, QWidget *> DynamicMarkdownLabel::buildLeaf() const
{
    // The label stays empty until the returned binding is activated and the variable reports a
    // text.
    auto *label = new MarkDownMultiLineLabel;
    return {std::make_shared<MarkdownLabelBinding>(label, markdownVariable), label};
}

} // namespace BuildDirectivesNamespace

} // namespace varnelle
