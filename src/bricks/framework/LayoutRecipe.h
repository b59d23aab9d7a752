#pragma once

// Recipe subjects that find their item late: fixed views and guides, tags (views or tagged guides), and
// the block, which makes one captured view the container of the directives inside it.

#include "bricks/framework/LayoutTag.h"
#include "bricks/framework/ViewCaptures.h"
#include "bricks/framework/ViewResolver.h"

#include <QHash>

namespace varnelle {

// The guides a view carries under tags; read when tags are resolved.
QHash<LayoutTag, LayoutGuide *> taggedLayoutGuides(const QWidget *view);
// Stores a guide under a tag on the view (the guide should be one of the view's layout guides).
void setTaggedLayoutGuide(QWidget *view, const LayoutTag &tag, LayoutGuide *guide);

namespace LayoutRecipeNamespace {

class View : public LayoutDirectiveValue<View> {
public:
    explicit View(QWidget *directSubjectView);
    QList<LayoutConstraintPtr> createConstraints(QWidget *containerView) const override;
    LayoutItem subjectItem(QWidget *container) const override;
    QWidget *constraintsTarget(QWidget *container) const override;

    QPointer<QWidget> directSubjectView;
};

class Guide : public LayoutDirectiveValue<Guide> {
public:
    explicit Guide(LayoutGuide *directLayoutGuide);
    QList<LayoutConstraintPtr> createConstraints(QWidget *containerView) const override;
    LayoutItem subjectItem(QWidget *container) const override;
    QWidget *constraintsTarget(QWidget *container) const override;

    LayoutGuide *directLayoutGuide;
};

class Tag : public ViewResolver {
public:
    explicit Tag(const LayoutTag &tag);
    // The first view below the container carrying the tag, else the container's guide under the tag.
    std::optional<LayoutItem> resolveItem(QWidget *relativeTo) const override;
    QString resolverDebugDescription() const override;
    LayoutDirectivePtr clone() const override;

    LayoutTag tag;
};

// The directives that concern one captured view, with that view as their container. The closure is
// called anew each time constraints are made.
class Block : public LayoutDirectiveValue<Block> {
public:
    Block(const ViewCaptureReference &capture, std::function<LayoutDirectiveList()> layoutDirectives);
    QList<LayoutConstraintPtr> createConstraints(QWidget *containerView) const override;
    LayoutItem subjectItem(QWidget *container) const override;
    QWidget *constraintsTarget(QWidget *container) const override;

    std::shared_ptr<const ViewResolver> resolver;
    std::function<LayoutDirectiveList()> layoutDirectives;
};

} // namespace LayoutRecipeNamespace
} // namespace varnelle
