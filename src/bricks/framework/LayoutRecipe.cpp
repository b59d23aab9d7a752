/*
 * Turns fixed views, guides, tags and captured views into the items that layout constraints are
 * made on. Given a container, a directive tells which constraints it adds, which item it stands
 * for and which widget receives the constraints. Only the block adds constraints, by running its
 * closure's directives against its captured view; the others are pure subjects. Tagged guides sit
 * in a table keyed by view, which must be filled before a tag naming a guide is resolved.
 */
#include "bricks/framework/LayoutRecipe.h"

#include "platform/layout/LayoutGuide.h"

#include <QPointer>
#include <QWidget>

namespace varnelle {

namespace {

// Kept beside the views, as the views are plain Qt classes. Main thread only.
QHash<const QWidget *, QHash<LayoutTag, QPointer<LayoutGuide>>> &guideTable()
{
    static QHash<const QWidget *, QHash<LayoutTag, QPointer<LayoutGuide>>> table;
    return table;
}

} // namespace

QHash<LayoutTag, LayoutGuide *> taggedLayoutGuides(const QWidget *view)
{
    // Guides deleted since they were tagged read as null here and are left out, so callers get
    // live pointers only. An unknown view gives an empty hash.
    QHash<LayoutTag, LayoutGuide *> result;
    const auto it = guideTable().constFind(view);
    if (it != guideTable().constEnd())
        for (auto entry = it->constBegin(); entry != it->constEnd(); ++entry)
            if (entry.value())
                result.insert(entry.key(), entry.value().data());
    return result;
}

void setTaggedLayoutGuide(QWidget *view, const LayoutTag &tag, LayoutGuide *guide)
{
    auto &table = guideTable();
    // An entry goes away only with its view, so this test connects the cleanup once per view. A
    // second guide under an equal description replaces the first.
    if (!table.contains(view))
        QObject::connect(view, &QObject::destroyed, [view]() { guideTable().remove(view); });
    table[view].insert(tag, guide);
}

namespace LayoutRecipeNamespace {

View::View(QWidget *directSubjectView) : directSubjectView(directSubjectView) {}

QList<LayoutConstraintPtr> View::createConstraints(QWidget *) const { return {}; }

LayoutItem View::subjectItem(QWidget *) const { return LayoutItem(directSubjectView.data()); }

QWidget *View::constraintsTarget(QWidget *) const
{
    QWidget *superview = directSubjectView ? directSubjectView->parentWidget() : nullptr;
    if (!superview)
        qFatal("LayoutItem has no owning view for constraint installation");
    return superview;
}

Guide::Guide(LayoutGuide *directLayoutGuide) : directLayoutGuide(directLayoutGuide) {}

QList<LayoutConstraintPtr> Guide::createConstraints(QWidget *) const { return {}; }

LayoutItem Guide::subjectItem(QWidget *) const { return LayoutItem(directLayoutGuide); }

QWidget *Guide::constraintsTarget(QWidget *) const
{
    QWidget *owner = directLayoutGuide ? directLayoutGuide->owningView() : nullptr;
    if (!owner)
        qFatal("LayoutItem has no owning view for constraint installation");
    return owner;
}

Tag::Tag(const LayoutTag &tag) : tag(tag) {}

std::optional<LayoutItem> Tag::resolveItem(QWidget *relativeTo) const
{
    // A view wins over a guide. Views are searched below the container by tag identity, while
    // guides are looked up on the container itself by the tag's description, so a guide tagged on
    // a nested view is not found from here.
    if (QWidget *view = taggedView(relativeTo, tag))
        return LayoutItem(view);
    if (LayoutGuide *guide = taggedLayoutGuides(relativeTo).value(tag))
        return LayoutItem(guide);
    return std::nullopt;
}

QString Tag::resolverDebugDescription() const
{
    return QStringLiteral("LayoutTag(") + tag.description() + QLatin1Char(')');
}

LayoutDirectivePtr Tag::clone() const { return std::make_shared<Tag>(*this); }

Block::Block(const ViewCaptureReference &capture, std::function<LayoutDirectiveList()> layoutDirectives)
    : resolver(std::make_shared<ViewCaptureReference>(capture)), layoutDirectives(std::move(layoutDirectives))
{
}

QList<LayoutConstraintPtr> Block::createConstraints(QWidget *containerView) const
{
    // The container passed in has no influence on a captured view. The directives below get the
    // captured view as container instead, so tags inside the block are searched beneath it.
    const std::optional<LayoutItem> item = resolver->resolveItem(containerView);
    if (!item || !item->view())
        qFatal("Block directive requires a view, not a layout guide: %s",
               qUtf8Printable(resolver->resolverDebugDescription()));
    QWidget *view = item->view();
    QList<LayoutConstraintPtr> result;
    for (const LayoutDirectivePtr &directive : layoutDirectives())
        result.append(directive->createConstraints(view));
    return result;
}

LayoutItem Block::subjectItem(QWidget *container) const { return resolver->subjectItem(container); }

QWidget *Block::constraintsTarget(QWidget *container) const { return resolver->constraintsTarget(container); }

} // namespace LayoutRecipeNamespace
} // namespace varnelle
