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
    explicit WrapToWidthFilter(QLabel *label) : QObject(label), m_label(label) { update(); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_label && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
            update();
        return false;
    }

private:
    void update()
    {
        const int width = m_label->width();
        const QSizeF wanted(-1, width > 0 ? m_label->heightForWidth(width) : m_label->sizeHint().height());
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
    label->setWordWrap(true);
    label->installEventFilter(new WrapToWidthFilter(label));
    return label;
}

Wall *buildParameterWall(const BuildDirectiveList &directives, const std::function<LayoutDirectiveList()> &layout,
                         std::shared_ptr<Assembly> &assembly)
{
    assembly = build(directives);
    Wall *wall = newRootWall();
    add(wall, assembly->first(), [](LayoutConstraintMaker &maker) { maker.fillContainer(); });
    varnelle::apply(makeLayoutRecipe(layout), wall);
    assembly->activate();
    return wall;
}

} // namespace varnelle
