#pragma once

#include "bricks/framework/BuildDirective.h"
#include "bricks/framework/LayoutDirective.h"

#include <QList>

#include <memory>

class QLabel;

namespace varnelle {

class Wall;

// The last steps every code-built parameter view takes: builds the directives, puts the first view into a
// new wall (placed by the window, its content by constraints) filling it, applies the layout recipe inside
// the wall, activates the bindings and hands out the assembly that keeps them alive.
//
// The recipes tie no control to the wall's bottom with an equality: a weak bottom tie would compete with
// the labels' equally weak hugging and stretch the gaps between rows. Instead the wall keeps every view of
// the content above its bottom (a required inequality), so the wall's fitting size is its content's height,
// which the window gives it.
// `mayLieBelow`: views of the content that are meant to lie below the wall's edge at times (a card parked
// out of sight).
Wall *buildParameterWall(const BuildDirectiveList &directives, const std::function<LayoutDirectiveList()> &layout,
                         std::shared_ptr<Assembly> &assembly, const QList<QWidget *> &mayLieBelow = {});

// What an action that built such a view does as it goes: the view is deleted later (it may sit in the
// window while the action is released on another thread), and the assembly is unbound, since its
// bindings and the action's variables hold each other until then (unbinding only drops references, so
// it is safe on any thread).
void releaseParameterView(QWidget *view, const std::shared_ptr<Assembly> &assembly);

// Keeps every child view of the container above the container's bottom (required inequalities), except
// those named: the container's fitting height is then its content's.
void keepContentAboveBottom(QWidget *container, const QList<QWidget *> &mayLieBelow = {});

// Makes a wrapping label as tall as its text at the width the layout gives it (the layout knows no
// height-for-width): its width comes from its constraints alone, and its height follows each new width.
QLabel *wrapsToItsWidth(QLabel *label);

} // namespace varnelle
