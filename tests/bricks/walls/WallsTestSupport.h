#pragma once

#include "bricks/BuildDirectives.h"
#include "bricks/walls/BricksFactory.h"
#include "bricks/walls/Wall.h"
#include "platform/layout/AutoLayout.h"
#include "platform/layout/ConstraintLayout.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace varnelle::test {

// A window whose constraint layout places everything below it; the content wall fills it.
struct Window {
    QWidget root;
    ConstraintLayout *layout = new ConstraintLayout(&root);
    Wall *wall = new Wall(QRect(), &root);

    Window()
    {
        addConstraints(&root, makeConstraints(wall, [](LayoutConstraintMaker &maker) { maker.fillContainer(); }));
    }
    void layoutAt(int width, int height)
    {
        root.resize(width, height);
        layoutSubtreeIfNeeded(&root);
    }
};

// The frame of a widget in the window's coordinates.
inline QRect frameIn(const QWidget *widget, const QWidget *root)
{
    return QRect(widget->mapTo(root, QPoint(0, 0)), widget->size());
}

// A fixed-size view for placing.
inline QWidget *block(QWidget *parent, int width, int height, const char *name = "block")
{
    auto *view = new QWidget(parent);
    view->setObjectName(QString::fromLatin1(name));
    setIntrinsicContentSize(view, QSizeF(width, height));
    setTranslatesAutoresizingMaskIntoConstraints(view, false);
    return view;
}

} // namespace varnelle::test
