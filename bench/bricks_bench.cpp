// Builds panels of 300, 1,000 and 2,000 labels in fragments of a vertical fragment stack through the
// walls' factories, then times the first layout and the relayout after hiding and after showing one
// fragment. Goals: first layout of 1,000 controls under 100 ms, a fragment toggle under 16 ms.

#include "bricks/walls/BricksFactory.h"
#include "bricks/walls/FragmentStackView.h"
#include "bricks/walls/Wall.h"
#include "platform/layout/AutoLayout.h"
#include "platform/layout/ConstraintLayout.h"

#include <QApplication>
#include <QLabel>

#include <chrono>
#include <cstdio>

using namespace varnelle;

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void run(int controls)
{
    constexpr int perFragment = 10;
    QWidget window;
    auto *layout = new ConstraintLayout(&window);
    auto *wall = new Wall(QRect(), &window);
    addConstraints(&window, makeConstraints(wall, [](LayoutConstraintMaker &maker) { maker.fillContainer(); }));
    auto *stack = new FragmentStackView;
    stack->setOrientation(Qt::Vertical);
    stack->hugContent();
    wall->factory().internalAddBrick(stack, [](LayoutConstraintMaker &maker) {
        maker.container()
            .pin(SmartLayoutDirectionsType::top, 0)
            .pin(SmartLayoutDirectionsType::left, 0)
            .pin(SmartLayoutDirectionsType::right, 0);
    });
    QList<FragmentWall *> fragments;
    const auto started = Clock::now();
    for (int f = 0; f < controls / perFragment; ++f) {
        auto *fragment = new FragmentWall;
        stack->addFragment(fragment);
        addConstraint(stack, LayoutConstraint::constraintWithItem(fragment, LayoutAttribute::width, LayoutRelation::equal,
                                                                  stack, LayoutAttribute::width, 1.0, 0));
        for (int c = 0; c < perFragment; ++c) {
            const bool last = c == perFragment - 1;
            fragment->factory().label(QStringLiteral("Control %1.%2").arg(f).arg(c), [c, last](LayoutConstraintMaker &maker) {
                if (c == 0)
                    maker.container().place(SmartLayoutDirectionsType::top);
                else
                    maker.previous().place(SmartLayoutDirectionsType::below);
                maker.container().place(SmartLayoutDirectionsType::left);
                if (last)
                    maker.container().place(SmartLayoutDirectionsType::bottom);
            });
        }
        fragments.append(fragment);
    }
    window.resize(600, 800);
    const auto built = Clock::now();
    layout->layoutNow(window.rect());
    const auto laidOut = Clock::now();

    FragmentWall *middle = fragments[fragments.size() / 2];
    stack->hideFragment(middle);
    layout->layoutNow(window.rect());
    const auto hidden = Clock::now();
    stack->showFragment(middle);
    layout->layoutNow(window.rect());
    const auto shown = Clock::now();

    std::printf("%5d controls (%3d fragments): building %7.1f ms, first layout %7.1f ms, hide %6.2f ms, show %6.2f ms; "
                "solver %zu constraints, %zu rows; unsatisfied %zu\n",
                controls, int(fragments.size()), ms(started, built), ms(built, laidOut), ms(laidOut, hidden),
                ms(hidden, shown), layout->solverConstraintCount(), layout->solverRowCount(),
                layout->unsatisfiedConstraints().size());
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int controls : {300, 1000, 2000})
        run(controls);
    return 0;
}
