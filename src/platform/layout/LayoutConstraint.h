#pragma once

// Constraints between widgets and layout guides, in the terms of the layout language: an attribute of one
// item related to an attribute of another (or to a constant) with a multiplier, a constant and a priority.
// They take effect once installed on a widget (see AutoLayout.h); the ConstraintLayout of the outermost
// widget then solves them and places the widgets.

#include <QPointer>
#include <QString>

#include <memory>

class QObject;

namespace varnelle {

enum class LayoutAttribute {
    notAnAttribute = 0,
    left,
    right,
    top,
    bottom,
    leading,
    trailing,
    width,
    height,
    centerX,
    centerY,
    lastBaseline,
    firstBaseline,
};

enum class LayoutRelation { lessThanOrEqual = -1, equal = 0, greaterThanOrEqual = 1 };

using LayoutPriority = float;
constexpr LayoutPriority layoutPriorityRequired = 1000.0f;
constexpr LayoutPriority layoutPriorityDefaultHigh = 750.0f;
constexpr LayoutPriority layoutPriorityDefaultLow = 250.0f;
constexpr LayoutPriority layoutPriorityFittingSizeCompression = 50.0f;

QString layoutAttributeName(LayoutAttribute attribute);

class LayoutConstraint;
using LayoutConstraintPtr = std::shared_ptr<LayoutConstraint>;

// A reference type: the one object is shared by whoever holds it and by the widget it is installed on.
// Items are widgets or LayoutGuides.
class LayoutConstraint {
public:
    static LayoutConstraintPtr constraintWithItem(QObject *item, LayoutAttribute attribute, LayoutRelation relation,
                                                  QObject *toItem, LayoutAttribute toAttribute,
                                                  double multiplier, double constant);

    QObject *firstItem() const { return m_firstItem.data(); }
    LayoutAttribute firstAttribute() const { return m_firstAttribute; }
    LayoutRelation relation() const { return m_relation; }
    QObject *secondItem() const { return m_secondItem.data(); }
    LayoutAttribute secondAttribute() const { return m_secondAttribute; }
    double multiplier() const { return m_multiplier; }
    double constant() const { return m_constant; }
    void setConstant(double constant);
    LayoutPriority priority() const { return m_priority; }
    void setPriority(LayoutPriority priority);
    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &identifier) { m_identifier = identifier; }
    bool isActive() const { return m_active; }

    // "label#title.left == container.left + 12 @750", with the identifier in front when there is one.
    QString debugDescription() const;

private:
    friend class LayoutConstraintInstaller;
    LayoutConstraint() = default;

    QPointer<QObject> m_firstItem;
    LayoutAttribute m_firstAttribute = LayoutAttribute::notAnAttribute;
    LayoutRelation m_relation = LayoutRelation::equal;
    QPointer<QObject> m_secondItem;
    LayoutAttribute m_secondAttribute = LayoutAttribute::notAnAttribute;
    double m_multiplier = 1.0;
    double m_constant = 0.0;
    LayoutPriority m_priority = layoutPriorityRequired;
    QString m_identifier;
    bool m_active = false;
};

// An item's edge, centre, size or baseline, for writing constraints the short way.
struct LayoutAnchor {
    QObject *item = nullptr;
    LayoutAttribute attribute = LayoutAttribute::notAnAttribute;

    LayoutConstraintPtr constraintEqualTo(const LayoutAnchor &other, double constant = 0) const;
    LayoutConstraintPtr constraintGreaterThanOrEqualTo(const LayoutAnchor &other, double constant = 0) const;
    LayoutConstraintPtr constraintLessThanOrEqualTo(const LayoutAnchor &other, double constant = 0) const;
    LayoutConstraintPtr constraintEqualToConstant(double constant) const;
    LayoutConstraintPtr constraintEqualTo(const LayoutAnchor &other, double multiplier, double constant) const;
};

} // namespace varnelle
