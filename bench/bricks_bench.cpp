// Builds panels of 300, 1,000 and 2,000 labels in fragments of a vertical fragment stack through the
// walls' factories, then times the first layout and the relayout after hiding and after showing one
// fragment. Goals: first layout of 1,000 controls under 100 ms, a fragment toggle under 16 ms. Sizes may be
// given as arguments: `bricks_bench 1000`.

#include "bricks/walls/BricksFactory.h"
#include "bricks/walls/FragmentStackView.h"
#include "bricks/walls/Wall.h"
#include "platform/layout/AutoLayout.h"
#include "platform/layout/ConstraintLayout.h"

#include <QApplication>
#include <QLabel>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

using namespace varnelle;

namespace {

// Wall time and the thread's processor time: on a busy machine the wall time also counts the waits.
struct Instant {
    std::chrono::steady_clock::time_point wall;
    double cpu = 0; // ms
    static Instant now()
    {
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        return {std::chrono::steady_clock::now(), cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6};
    }
};

double ms(const Instant &from, const Instant &to)
{
    return std::chrono::duration<double, std::milli>(to.wall - from.wall).count();
}
double cpuMs(const Instant &from, const Instant &to) { return to.cpu - from.cpu; }

void run(int controls, bool report)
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
    const auto started = Instant::now();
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
    const auto built = Instant::now();
    layout->layoutNow(window.rect());
    const auto laidOut = Instant::now();

    FragmentWall *middle = fragments[fragments.size() / 2];
    stack->hideFragment(middle);
    layout->layoutNow(window.rect());
    const auto hidden = Instant::now();
    stack->showFragment(middle);
    layout->layoutNow(window.rect());
    const auto shown = Instant::now();

    if (!report)
        return;
    std::printf("%5d controls (%3d fragments): building %7.1f ms, first layout %7.1f ms (cpu %7.1f), hide %6.2f ms "
                "(cpu %6.2f), show %6.2f ms (cpu %6.2f); solver %zu constraints, %zu rows, %zu cells; unsatisfied %zu\n",
                controls, int(fragments.size()), ms(started, built), ms(built, laidOut), cpuMs(built, laidOut),
                ms(laidOut, hidden), cpuMs(laidOut, hidden), ms(hidden, shown), cpuMs(hidden, shown),
                layout->solverConstraintCount(), layout->solverRowCount(), layout->solverCellCount(),
                layout->unsatisfiedConstraints().size());
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Sizes may be given on the command line (to profile one of them); 300, 1,000 and 2,000 otherwise.
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        if (const int controls = std::atoi(argv[i]); controls >= 10)
            sizes.push_back(controls);
    if (sizes.empty())
        sizes = {300, 1000, 2000};
    // Qt loads its fonts when it first measures text, once per process; a small panel laid out first keeps
    // that out of the figures of the first size. VARNELLE_BENCH_COLD=1 leaves it in.
    if (qEnvironmentVariableIntValue("VARNELLE_BENCH_COLD") == 0)
        run(10, false);
    for (int controls : sizes)
        run(controls, true);
    return 0;
}
