// Lays out a panel of 500 controls with the layout language, then relayouts it on 100 window resizes,
// and prints the time per relayout and the size of the solver behind it.

#include "bricks/framework/FlowLayouts.h"
#include "bricks/framework/LayoutRecipe.h"
#include "platform/layout/AutoLayout.h"
#include "platform/layout/ConstraintLayout.h"

#include <QApplication>
#include <QLabel>

#include <chrono>
#include <cstdio>

using namespace varnelle;

// Builds the widgets and the recipe, applies both sets of directives to the window, then calls the
// layout directly for one first pass and 100 resized ones. No event loop runs, so the timed spans
// hold only the calls made here.
int main(int argc, char **argv)
{
    // Has to come before QApplication is built, since that is when Qt picks its platform; a value
    // already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    constexpr int rows = 100;
    constexpr int perRow = 5;
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();

    QWidget window;
    // Passing the window as parent installs this as its layout and hands over ownership;
    // window.layout() returns it further down.
    new ConstraintLayout(&window);
    ViewCaptures V;
    auto *panel = new QWidget(&window);
    V.captureView(panel, QStringLiteral("panel"));

    LayoutDirectiveList rowItems;
    LayoutDirectiveList recipe;
    for (int r = 0; r < rows; ++r) {
        auto *row = new QWidget(panel);
        const QString rowKey = QStringLiteral("row%1").arg(r);
        V.captureView(row, rowKey);
        // Each row is used twice: here as an item of the panel's vertical flow, and below as the
        // container of its own horizontal flow.
        rowItems.push_back(V[rowKey].clone());
        LayoutDirectiveList controls;
        for (int c = 0; c < perRow; ++c) {
            auto *label = new QLabel(QStringLiteral("Control %1.%2").arg(r).arg(c), row);
            const QString key = QStringLiteral("c%1_%2").arg(r).arg(c);
            V.captureView(label, key);
            controls.push_back(V[key].clone());
        }
        // The set holds perRow - 1, here 4, the index of the last control in the row, so it
        // follows a change of perRow.
        recipe.push_back(std::make_shared<HorizontalFlowDirective>(
            std::make_shared<ViewCaptureReference>(V[rowKey]), controls, std::set<int>{perRow - 1},
            std::map<int, double>{{0, 80.0}}, 8, 4, VerticalAlignment::baseline, 2, 2,
            RigidItemsPinning::lowPriorityOnRightAnchor, VerticalPinning::lowPriorityOnBottomAnchor));
    }
    recipe.push_back(std::make_shared<VerticalFlowDirective>(
        std::make_shared<ViewCaptureReference>(V["panel"]), rowItems, std::set<int>{}, std::map<int, double>{}, 4,
        12, HorizontalAlignment::left, 12, 12, VerticalPinning::lowPriorityOnBottomAnchor,
        RigidItemsPinning::normalPriorityOnBothAnchors));
    // Ties the panel's four edges to the window, so that a new window size reaches the rows
    // through the panel.
    varnelle::apply(LayoutDirectiveBuilder::buildBlock(V["panel"].flushLeft(), V["panel"].flushTop(),
                                                       V["panel"].flushRight(), V["panel"].flushBottom()),
                    &window);
    varnelle::apply(recipe, &window);

    auto *layout = dynamic_cast<ConstraintLayout *>(window.layout());
    // Resized before the clock is read, so the resize counts as building and the next span holds
    // the layout pass alone.
    window.resize(900, 3000);
    const auto built = Clock::now();
    layout->layoutNow(window.rect());
    const auto firstLayout = Clock::now();

    constexpr int resizes = 100;
    for (int i = 0; i < resizes; ++i) {
        // Sizes go 700x2800, 737x2853 and so on, wrapping within widths 700 to 1299 and heights
        // 2800 to 3599. No size comes up twice in the 100 turns, so each pass has a new rectangle
        // to solve for.
        window.resize(700 + (i * 37) % 600, 2800 + (i * 53) % 800);
        layout->layoutNow(window.rect());
    }
    const auto finished = Clock::now();

    const auto ms = [](auto from, auto to) { return std::chrono::duration<double, std::milli>(to - from).count(); };
    std::printf("controls: %d in %d rows\n", rows * perRow, rows);
    std::printf("building the recipe: %.2f ms\n", ms(started, built));
    std::printf("first layout (solver built): %.2f ms\n", ms(built, firstLayout));
    std::printf("relayout on resize: %.3f ms per relayout over %d resizes (goal < 16 ms)\n",
                ms(firstLayout, finished) / resizes, resizes);
    std::printf("solver: %zu constraints, %zu variables, %zu tableau rows\n", layout->solverConstraintCount(),
                layout->solverVariableCount(), layout->solverRowCount());
    // Only reported: the exit code is 0 whatever this count is.
    std::printf("unsatisfied constraints: %zu\n", layout->unsatisfiedConstraints().size());
    return 0;
}
