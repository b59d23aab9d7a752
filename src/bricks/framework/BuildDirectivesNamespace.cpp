/*
 * Container directives for conditional content and for scrolling. If makes no view and only
 * decides at build time whether its content exists, while ScrollView and ClipView make the two
 * nested widgets that the build step joins, the clip view directly inside the scroll view.
 */
#include "bricks/framework/BuildDirectivesNamespace.h"

#include "platform/layout/AutoLayout.h"

namespace varnelle::BuildDirectivesNamespace {

If::If(std::function<bool()> condition, std::function<BuildDirectiveList()> content)
{
    // The condition is asked when the tree is built, so one directive list can build differently.
    setBuildDirectives([condition = std::move(condition), content = std::move(content)]() {
        // When the condition is false, content is not called at all, so none of its directives are
        // created.
        return condition() ? content() : BuildDirectiveList();
    });
}

If::If(bool condition, std::function<BuildDirectiveList()> content)
    : If([condition]() { return condition; }, std::move(content))
{
}

std::pair<BindingPtr, QWidget *> If::buildContainer() const
{
    // With no view, buildContainer() places the children straight into the surrounding parent.
    return {nullptr, nullptr};
}

ClipView::ClipView(std::function<BuildDirectiveList()> content)
{
    setBuildDirectives(std::move(content));
}

std::pair<BindingPtr, QWidget *> ClipView::buildContainer() const
{
    auto *clipView = new FlippedClipView;
    setTranslatesAutoresizingMaskIntoConstraints(clipView, false);
    return {nullptr, clipView};
}

ScrollView::ScrollView(std::function<BuildDirectiveList()> content)
{
    setBuildDirectives(std::move(content));
}

std::pair<BindingPtr, QWidget *> ScrollView::buildContainer() const
{
    auto *scrollView = new QScrollArea;
    setTranslatesAutoresizingMaskIntoConstraints(scrollView, false);
    return {nullptr, scrollView};
}

} // namespace varnelle::BuildDirectivesNamespace
