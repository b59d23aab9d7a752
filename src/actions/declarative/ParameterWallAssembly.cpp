/*
 * Turns build directives and a layout recipe into a parameter view, and makes wrapping labels work
 * in a constraint layout. buildParameterWall builds, inserts, lays out, bounds the bottoms and
 * activates, in that order. Labels passed to wrapsToItsWidth get a filter that feeds their height
 * back to the layout as intrinsic size.
 */
#include "actions/declarative/ParameterWallAssembly.h"

#include "bricks/walls/Wall.h"
#include "platform/layout/AutoLayout.h"
#include "platform/layout/ConstraintLayout.h"

#include <QEvent>
#include <QLabel>

namespace varnelle {

namespace {

class WrapToWidthFilter : public QObject {
public:
    // The filter is a child of the label and dies with it, so the raw pointer stays valid.
    explicit WrapToWidthFilter(QLabel *label) : QObject(label), m_label(label) { update(); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_label && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
            update();
        // Lets the label still handle the event itself.
        return false;
    }

private:
    void update()
    {
        const int width = m_label->width();
        // The width of -1 states no wish, leaving it to the constraints. Before the first layout
        // the width may be 0, and the size hint's height stands in.
        const QSizeF wanted(-1, width > 0 ? m_label->heightForWidth(width) : m_label->sizeHint().height());
        // Ends the loop of resize, update and layout: a new height resizes the label again, but
        // the same width then wants the same height.
        if (intrinsicContentSize(m_label) == wanted)
            return;
        setIntrinsicContentSize(m_label, wanted);
        invalidateIntrinsicContentSize(m_label);
        setNeedsLayout(m_label);
    }
    QLabel *m_label;
};

} // namespace

QLabel *wrapsToItsWidth(QLabel *label)
{
    // Wrapping must be on before the filter is made, since its constructor measures the label at
    // once.
    label->setWordWrap(true);
    label->installEventFilter(new WrapToWidthFilter(label));
    return label;
}

void keepContentAboveBottom(QWidget *container, const QList<QWidget *> &mayLieBelow)
{
    for (QWidget *child : container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Child windows such as dialogs have a parent but are placed on their own.
        if (child->isWindow() || mayLieBelow.contains(child))
            continue;
        addConstraint(container, LayoutConstraint::constraintWithItem(container, LayoutAttribute::bottom,
                                                                      LayoutRelation::greaterThanOrEqual, child,
                                                                      LayoutAttribute::bottom, 1.0, 0.0));
    }
}

void releaseParameterView(QWidget *view, const std::shared_ptr<Assembly> &assembly)
{
    if (view)
        view->deleteLater();
    // Runs even if the view is already gone, since the bindings do not depend on it to be
    // released.
    if (assembly)
        assembly->unbind();
}

Wall *buildParameterWall(const BuildDirectiveList &directives, const std::function<LayoutDirectiveList()> &layout,
                         std::shared_ptr<Assembly> &assembly, const QList<QWidget *> &mayLieBelow)
{
    assembly = build(directives);
    Wall *wall = newRootWall();
    add(wall, assembly->first(), [](LayoutConstraintMaker &maker) { maker.fillContainer(); });
    varnelle::apply(makeLayoutRecipe(layout), wall);
    // Nothing of the content hangs below the wall: its fitting height is the content's.
    keepContentAboveBottom(assembly->first(), mayLieBelow);
    // The search covers direct children only, so the wall needs its own call besides the one for
    // its first view.
    keepContentAboveBottom(wall, mayLieBelow);
    assembly->activate();
    return wall;
}

} // namespace varnelle
