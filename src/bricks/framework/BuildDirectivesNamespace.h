#pragma once

// The container directives the framework itself needs: a condition, and scroll and clip views.

#include "bricks/framework/Decorators.h"

#include <QScrollArea>

namespace varnelle::BuildDirectivesNamespace {

// Builds its children into its parent when the condition holds when the tree is built; no view.
class If : public ContainerDirective<If, QWidget> {
public:
    If(std::function<bool()> condition, std::function<BuildDirectiveList()> content);
    If(bool condition, std::function<BuildDirectiveList()> content);
    std::pair<BindingPtr, QWidget *> buildContainer() const override;
};

// A clip view; its container child becomes the scroll view's document.
class ClipView : public ContainerDirective<ClipView, FlippedClipView> {
public:
    explicit ClipView(std::function<BuildDirectiveList()> content);
    std::pair<BindingPtr, QWidget *> buildContainer() const override;
};

// A scroll view; its first container child must be a ClipView.
class ScrollView : public ContainerDirective<ScrollView, QScrollArea> {
public:
    explicit ScrollView(std::function<BuildDirectiveList()> content);
    std::pair<BindingPtr, QWidget *> buildContainer() const override;
};

} // namespace varnelle::BuildDirectivesNamespace
