/*
 * Builds layout constraints, describes them as text and offers the anchor shorthand for making
 * them. Everything is created through constraintWithItem, which the anchor methods call with a
 * fixed relation. A new constraint is inactive and required. Later changes of its constant or
 * priority reach the layout only while it is active, through layoutPropertiesChanged. Layout
 * guides find their view through their QObject parent.
 */
#include "platform/layout/LayoutConstraint.h"

#include "platform/layout/LayoutGuide.h"

#include <QWidget>

namespace varnelle {

namespace detail {
// Called by the setters below when an installed constraint takes a new value; an inactive
// constraint changes without notice.
void layoutPropertiesChanged();
}

// The switch has no default, so compilers that check enum switches can point out a new attribute
// without a name here. A value outside the enum gives an empty string.
QString layoutAttributeName(LayoutAttribute attribute)
{
    switch (attribute) {
    case LayoutAttribute::notAnAttribute: return QStringLiteral("notAnAttribute");
    case LayoutAttribute::left: return QStringLiteral("left");
    case LayoutAttribute::right: return QStringLiteral("right");
    case LayoutAttribute::top: return QStringLiteral("top");
    case LayoutAttribute::bottom: return QStringLiteral("bottom");
    case LayoutAttribute::leading: return QStringLiteral("leading");
    case LayoutAttribute::trailing: return QStringLiteral("trailing");
    case LayoutAttribute::width: return QStringLiteral("width");
    case LayoutAttribute::height: return QStringLiteral("height");
    case LayoutAttribute::centerX: return QStringLiteral("centerX");
    case LayoutAttribute::centerY: return QStringLiteral("centerY");
    case LayoutAttribute::lastBaseline: return QStringLiteral("lastBaseline");
    case LayoutAttribute::firstBaseline: return QStringLiteral("firstBaseline");
    }
    return QString();
}

// The constructor is private, so the object comes from new here; std::make_shared could not reach
// it. The items are kept in QPointers and read as null once destroyed, so a constraint does not
// keep its items alive.
LayoutConstraintPtr LayoutConstraint::constraintWithItem(QObject *item, LayoutAttribute attribute,
                                                         LayoutRelation relation, QObject *toItem,
                                                         LayoutAttribute toAttribute, double multiplier,
                                                         double constant)
{
    LayoutConstraintPtr constraint(new LayoutConstraint);
    constraint->m_firstItem = item;
    constraint->m_firstAttribute = attribute;
    constraint->m_relation = relation;
    constraint->m_secondItem = toItem;
    constraint->m_secondAttribute = toAttribute;
    constraint->m_multiplier = multiplier;
    constraint->m_constant = constant;
    return constraint;
}

void LayoutConstraint::setConstant(double constant)
{
    // An unchanged value returns early, so setting the same constant repeatedly triggers no
    // relayout.
    if (m_constant == constant)
        return;
    m_constant = constant;
    if (m_active)
        detail::layoutPropertiesChanged();
}

void LayoutConstraint::setPriority(LayoutPriority priority)
{
    // As for the constant, only a real change of an active constraint is announced.
    if (m_priority == priority)
        return;
    m_priority = priority;
    if (m_active)
        detail::layoutPropertiesChanged();
}

// Gives the class name followed by the object name, as in "QLabel#title", or by the address in
// hexadecimal when the object is unnamed, so that two unnamed items can still be told apart.
static QString itemName(const QObject *item)
{
    if (!item)
        return QStringLiteral("nil");
    QString name = QString::fromLatin1(item->metaObject()->className());
    // LayoutGuide has no Q_OBJECT macro, so its meta object reports the base class QObject; the
    // cast supplies the proper name.
    if (dynamic_cast<const LayoutGuide *>(item))
        name = QStringLiteral("LayoutGuide");
    if (!item->objectName().isEmpty())
        name += QLatin1Char('#') + item->objectName();
    else
        name += QStringLiteral("@0x") + QString::number(quintptr(item), 16);
    return name;
}

QString LayoutConstraint::debugDescription() const
{
    QString text;
    if (!m_identifier.isEmpty())
        text = m_identifier + QStringLiteral(": ");
    text += itemName(m_firstItem) + QLatin1Char('.') + layoutAttributeName(m_firstAttribute);
    switch (m_relation) {
    case LayoutRelation::lessThanOrEqual: text += QStringLiteral(" <= "); break;
    case LayoutRelation::equal: text += QStringLiteral(" == "); break;
    case LayoutRelation::greaterThanOrEqual: text += QStringLiteral(" >= "); break;
    }
    // The attribute decides, not the item: a second item that has been destroyed still prints as
    // "nil.left" instead of turning the text into a comparison with a constant.
    const bool hasSecond = m_secondAttribute != LayoutAttribute::notAnAttribute;
    if (hasSecond) {
        if (m_multiplier != 1.0)
            text += QString::number(m_multiplier) + QLatin1Char('*');
        text += itemName(m_secondItem) + QLatin1Char('.') + layoutAttributeName(m_secondAttribute);
        // The sign becomes the operator and the magnitude follows it, so a constant of -8 prints
        // as " - 8".
        if (m_constant != 0.0)
            text += (m_constant < 0 ? QStringLiteral(" - ") : QStringLiteral(" + ")) + QString::number(qAbs(m_constant));
    } else {
        text += QString::number(m_constant);
    }
    if (m_priority != layoutPriorityRequired)
        text += QStringLiteral(" @") + QString::number(m_priority);
    return text;
}

LayoutConstraintPtr LayoutAnchor::constraintEqualTo(const LayoutAnchor &other, double constant) const
{
    return LayoutConstraint::constraintWithItem(item, attribute, LayoutRelation::equal, other.item, other.attribute,
                                                1.0, constant);
}

LayoutConstraintPtr LayoutAnchor::constraintGreaterThanOrEqualTo(const LayoutAnchor &other, double constant) const
{
    return LayoutConstraint::constraintWithItem(item, attribute, LayoutRelation::greaterThanOrEqual, other.item,
                                                other.attribute, 1.0, constant);
}

LayoutConstraintPtr LayoutAnchor::constraintLessThanOrEqualTo(const LayoutAnchor &other, double constant) const
{
    return LayoutConstraint::constraintWithItem(item, attribute, LayoutRelation::lessThanOrEqual, other.item,
                                                other.attribute, 1.0, constant);
}

// The null item together with notAnAttribute marks a constraint that has no second side;
// debugDescription then prints the constant alone.
LayoutConstraintPtr LayoutAnchor::constraintEqualToConstant(double constant) const
{
    return LayoutConstraint::constraintWithItem(item, attribute, LayoutRelation::equal, nullptr,
                                                LayoutAttribute::notAnAttribute, 1.0, constant);
}

// Chosen only when two numbers follow the anchor. With a single number the overload above applies
// and the number is the constant: 2 then means "+ 2", not "2*".
LayoutConstraintPtr LayoutAnchor::constraintEqualTo(const LayoutAnchor &other, double multiplier,
                                                    double constant) const
{
    return LayoutConstraint::constraintWithItem(item, attribute, LayoutRelation::equal, other.item, other.attribute,
                                                multiplier, constant);
}

LayoutGuide::LayoutGuide() = default;
LayoutGuide::~LayoutGuide() = default;

QWidget *LayoutGuide::owningView() const
{
    // Null when the guide has no parent or its parent is not a widget.
    return qobject_cast<QWidget *>(parent());
}

} // namespace varnelle
