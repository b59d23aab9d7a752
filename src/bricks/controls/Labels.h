#pragma once

// Read-only text: SingleLineLabel draws one line itself with its insets, alignment, truncation and
// control-size font; standard labels are plain QLabels. Bindings keep either showing a String
// variable, and the label directives make them inside a directive tree.

#include "bricks/controls/BrickSupport.h"
#include "bricks/variables/AnyVariable.h"
#include "bricks/walls/Wall.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QMargins>

namespace varnelle {

class SingleLineLabel : public Wall, public BrickType {
    Q_OBJECT
public:
    explicit SingleLineLabel(const QString &title = QString());

    SingleLineLabel *small() override;
    SingleLineLabel *regular();
    SingleLineLabel *mini() override;
    SingleLineLabel *leftAligned();
    SingleLineLabel *rightAligned();
    SingleLineLabel *centered();
    SingleLineLabel *truncateHead();
    SingleLineLabel *truncateTail();
    SingleLineLabel *truncateMiddle();
    SingleLineLabel *noTruncation();

    // Top, left, bottom, right as in the label's drawing: 2, 0, 2, 0 by default.
    QMarginsF textInsets() const { return m_textInsets; }
    void setTextInsets(const QMarginsF &insets) { m_textInsets = insets; }
    QString stringValue() const { return m_stringValue; }
    // Stores the text and asks for a redraw on a later turn of the event loop.
    void setStringValue(const QString &text);
    ControlSize size() const { return m_size; }
    void setSize(ControlSize size) { m_size = size; }
    // The palette's text colour until one is set, so that the label follows light and dark.
    QColor textColor() const { return m_textColor.value_or(palette().color(QPalette::WindowText)); }
    void setTextColor(const QColor &color) { m_textColor = color; }
    Qt::Alignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(Qt::Alignment alignment) { m_textAlignment = alignment; }
    // Qt::ElideNone clips without an ellipsis.
    Qt::TextElideMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(Qt::TextElideMode mode) { m_lineBreakMode = mode; }

    static const QFont &regularFont();
    static const QFont &smallFont();
    static const QFont &miniFont();
    const QFont &currentFont() const;
    // The text as drawn in the current width.
    QString displayedText() const;
    // No width of its own; the font's height plus the top and bottom insets.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF textRect() const;

    QMarginsF m_textInsets{0.0, 2.0, 0.0, 2.0};
    QString m_stringValue;
    ControlSize m_size = ControlSize::regular;
    std::optional<QColor> m_textColor;
    Qt::Alignment m_textAlignment = Qt::AlignLeft;
    Qt::TextElideMode m_lineBreakMode = Qt::ElideRight;
};

// The size modifiers of standard labels and text fields: control size and the matching system font.
QWidget *small(QWidget *field);
QWidget *regular(QWidget *field);
QWidget *mini(QWidget *field);

class SingleLineLabelBinding : public Binding, public Unbindable {
public:
    SingleLineLabelBinding(SingleLineLabel *label, std::shared_ptr<ReadOnlyVariableType<QString>> variable);
    SingleLineLabel *brick() const { return m_brick; }
    std::shared_ptr<Binding> activate() override;
    void unbind() override;

private:
    QPointer<SingleLineLabel> m_brick;
    std::shared_ptr<ReadOnlyVariableType<QString>> m_variable;
};

class NSTextFieldReadOnlyBinding : public Binding, public Unbindable {
public:
    NSTextFieldReadOnlyBinding(QLabel *field, std::shared_ptr<ReadOnlyVariableType<QString>> variable);
    QLabel *field() const { return m_field; }
    std::shared_ptr<Binding> activate() override;
    void unbind() override;

private:
    QPointer<QLabel> m_field;
    std::shared_ptr<ReadOnlyVariableType<QString>> m_variable;
};

// A static title through the application's default translation table; a missing entry shows the title.
QString localizedLabelTitle(const QString &title);

namespace BuildDirectivesNamespace {

class StaticLabel : public LeafDirective<StaticLabel, QLabel> {
public:
    explicit StaticLabel(const QString &title) : title(title) {}
    std::pair<BindingPtr, QWidget *> buildLeaf() const override;
    QString title;
};

class RightAlignedStaticLabel : public LeafDirective<RightAlignedStaticLabel, QLabel> {
public:
    explicit RightAlignedStaticLabel(const QString &title) : title(title) {}
    std::pair<BindingPtr, QWidget *> buildLeaf() const override;
    QString title;
};

class MultilineText : public LeafDirective<MultilineText, QLabel> {
public:
    explicit MultilineText(const QString &title) : title(title) {}
    std::pair<BindingPtr, QWidget *> buildLeaf() const override;
    QString title;
};

class DynamicLabel : public LeafDirective<DynamicLabel, QLabel, NSTextFieldReadOnlyBinding> {
public:
    explicit DynamicLabel(std::shared_ptr<ReadOnlyVariableType<QString>> title) : titleVariable(std::move(title)) {}
    std::pair<BindingPtr, QWidget *> buildLeaf() const override;
    std::shared_ptr<ReadOnlyVariableType<QString>> titleVariable;
};

class DynamicSingleLineLabel : public LeafDirective<DynamicSingleLineLabel, SingleLineLabel, SingleLineLabelBinding> {
public:
    explicit DynamicSingleLineLabel(std::shared_ptr<ReadOnlyVariableType<QString>> title) : titleVariable(std::move(title)) {}
    std::pair<BindingPtr, QWidget *> buildLeaf() const override;
    std::shared_ptr<ReadOnlyVariableType<QString>> titleVariable;
};

} // namespace BuildDirectivesNamespace

} // namespace varnelle
