#pragma once

// Read-only wrapping text in a small Markdown dialect: list lines, a heading marker that makes the whole
// text bold, lines in double asterisks, blank lines between paragraphs, and single line breaks that stay
// line breaks. Its height is the text's height in the label's width.

#include "bricks/controls/BrickSupport.h"

#include <QColor>
#include <QTextEdit>

namespace varnelle {

class MarkDownMultiLineLabel : public QWidget {
    Q_OBJECT
public:
    explicit MarkDownMultiLineLabel(QWidget *parent = nullptr);

    ControlSize controlSize() const { return m_controlSize; }
    // Takes effect at the next setMarkdown().
    void setControlSize(ControlSize size) { m_controlSize = size; }
    // The palette's text colour until one is set.
    QColor textColor() const { return m_textColor.value_or(palette().color(QPalette::WindowText)); }
    void setTextColor(const QColor &color);
    QFont font() const;
    void setFont(const QFont &font);
    QTextEdit *textView() const { return m_textView; }

    // Replaces the whole text.
    void setMarkdown(const QString &markdown);
    // The lines as shown, each paragraph or hard break starting a new one.
    QStringList visibleLines() const;
    // The Markdown handed to the parser: consecutive plain lines end in a hard break.
    static QString prepare(const QString &markdown);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int heightForCurrentWidth() const;
    void applyTextColor();

    QTextEdit *m_textView;
    ControlSize m_controlSize = ControlSize::regular;
    std::optional<QColor> m_textColor;
    int m_lastHeight = -1;
};

class MarkdownLabelBinding : public Binding, public Unbindable {
public:
    MarkdownLabelBinding(MarkDownMultiLineLabel *label, std::shared_ptr<ReadOnlyVariableType<QString>> variable);
    std::shared_ptr<Binding> activate() override;
    void unbind() override;

private:
    QPointer<MarkDownMultiLineLabel> m_label;
    std::shared_ptr<ReadOnlyVariableType<QString>> m_variable;
};

namespace BuildDirectivesNamespace {

class StaticMarkdownLabel : public LeafDirective<StaticMarkdownLabel, MarkDownMultiLineLabel> {
public:
    explicit StaticMarkdownLabel(const QString &markdown) : markdown(markdown) {}
    std::pair<BindingPtr, QWidget *> buildLeaf() const override;
    QString markdown;
};

class DynamicMarkdownLabel : public LeafDirective<DynamicMarkdownLabel, MarkDownMultiLineLabel, MarkdownLabelBinding> {
public:
    explicit DynamicMarkdownLabel(std::shared_ptr<ReadOnlyVariableType<QString>> markdown)
        : markdownVariable(std::move(markdown))
    {
    }
    std::pair<BindingPtr, QWidget *> buildLeaf() const override;
    std::shared_ptr<ReadOnlyVariableType<QString>> markdownVariable;
};

} // namespace BuildDirectivesNamespace

} // namespace varnelle
