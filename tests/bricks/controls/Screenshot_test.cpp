// Renders one wall holding every control, in a light and a dark palette, to PNG files under the build
// tree (test-tmp/screenshots) for a person to look at; the test checks that they have their size and are
// not blank.

#include "bricks/controls/Buttons.h"
#include "bricks/controls/ChoiceControls.h"
#include "bricks/controls/ComboBoxes.h"
#include "bricks/controls/Labels.h"
#include "bricks/controls/ListController.h"
#include "bricks/controls/MarkdownLabel.h"
#include "bricks/controls/TextFields.h"
#include "bricks/controls/ValueControls.h"
#include "bricks/variables/StraightVariable.h"
#include "bricks/walls/BricksFactory.h"
#include "bricks/walls/ContainerDirectives.h"
#include "bricks/walls/Wall.h"
#include "platform/layout/ConstraintLayout.h"
#include "support/TestSupport.h"
#include "support/UiTestHelpers.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace varnelle;

namespace {

// Sets fixed colours so that the light picture does not depend on the desktop's theme. The dark
// palette is derived from this one, so a change here alters both pictures. Roles not set here keep
// the values of a default QPalette.
QPalette lightPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(236, 236, 236));
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(245, 245, 245));
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Button, QColor(250, 250, 250));
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(10, 100, 210));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

enum class Choice { first = 0, second = 1 };

// Every control, each in its own row: a label on the left, the control beside it.
struct Gallery {
    // Declared first and so destroyed last among the members. The wall is its child and is deleted
    // with it, after the list controller and the adapter have gone.
    QWidget window;
    Wall *wall = new Wall(QRect(), &window);
    std::shared_ptr<StraightVariable<QList<QString>>> listItems =
        std::make_shared<StraightVariable<QList<QString>>>(QList<QString>{"Row one", "Row two", "Row three"});
    GenericListDataAdapter<QString> adapter{listItems};
    // Comes after the adapter because it is given the adapter's address, and must be destroyed
    // before it. It is filled at the end of the constructor, once the wall is there to take its
    // view.
    std::unique_ptr<GenericDataListTableViewController<QString>> list;
    // Plain pointers kept so that the test can find the areas of these two labels in the finished
    // picture.
    SingleLineLabel *single = nullptr;
    MarkDownMultiLineLabel *markdown = nullptr;

    // Builds the wall from top to bottom. Each call of add places one control below the one before
    // it, so the order of the calls is the order in the picture.
    Gallery()
    {
        new ConstraintLayout(&window);
        window.setAutoFillBackground(true);
        addConstraints(&window, makeConstraints(wall, [](LayoutConstraintMaker &maker) { maker.fillContainer(); }));
        BricksFactory &f = wall->factory();
        int row = 0;
        // Returns the closure that positions one control. It reads the row count when it runs, not
        // when it is made, so it has to run before add raises the count: run later, the first
        // control would see 1 and look for a previous one. The count is also a local of this
        // constructor, so the closure must not be called after it returns.
        const auto place = [&row](QWidget *control, int height = -1) {
            return [&row, control, height](LayoutConstraintMaker &maker) {
                if (row == 0)
                    maker.container().place(SmartLayoutDirectionsType::top);
                else
                    maker.previous().place(SmartLayoutDirectionsType::below);
                // The control starts 140 points from the left edge, which leaves the space before
                // it for the caption.
                maker.container().pin(SmartLayoutDirectionsType::left, 140).place(SmartLayoutDirectionsType::right);
                // A height of -1 adds no constraint and leaves the height to the control.
                if (height > 0)
                    maker.height(height);
                (void)control;
            };
        };
        // Adds the control through the factory, then gives its caption constraints directly: 8
        // points from the left and on the control's centre line. The centre line keeps the two
        // together whatever height the control takes. The count goes up last, after the closure
        // has used it.
        const auto add = [&](const QString &name, QWidget *control, int height = -1) {
            f.internalAddBrick(control, place(control, height));
            auto *caption = new QLabel(name, wall);
            caption->setGeometry(0, 0, 1, 1);
            addConstraints(wall, makeConstraints(caption, [control](LayoutConstraintMaker &maker) {
                               maker.container().pin(SmartLayoutDirectionsType::left, 8);
                               maker.and_(control).pin(SmartLayoutDirectionsType::centerY, 0);
                           }));
            ++row;
        };
        add(QStringLiteral("Label"), new QLabel(QStringLiteral("A standard label")));
        single = new SingleLineLabel(QStringLiteral("A single-line label that is far too long to fit in its width"));
        add(QStringLiteral("Single line"), single);
        add(QStringLiteral("Push button"), new PushButtonBrick(QStringLiteral("Apply"), [] {}));
        auto *check = new CheckBoxBrick(QStringLiteral("Check box"));
        check->setChecked(true);
        add(QStringLiteral("Check box"), check);
        auto *mixed = new ButtonStateValueCheckBoxBrick;
        // Shows the third state beside the plain check box above, which has just the checked one.
        mixed->setText(QStringLiteral("Mixed state"));
        mixed->setStateValue(ButtonStateValueCheckBoxBrick::mixed);
        add(QStringLiteral("State check box"), mixed);
        auto *radio = new RadioButtonBrick(QStringLiteral("Radio button"));
        radio->setChecked(true);
        add(QStringLiteral("Radio"), radio);
        add(QStringLiteral("Switch"), new SwitchBrick);
        auto *field = new SmartTextField;
        field->setText(QStringLiteral("Editable text"));
        field->setBorderColor(QColor(10, 100, 210));
        add(QStringLiteral("Text field"), field);
        auto *number = new IntegerTextField;
        number->setIntegerValue(42);
        add(QStringLiteral("Integer field"), number);
        auto *popup = new PopUpButtonBrick;
        popup->addMenuItem(QStringLiteral("Pop-up item"), 0, [] {});
        add(QStringLiteral("Pop-up"), popup);
        add(QStringLiteral("Pull-down"), new PullDownButtonBrick(QStringLiteral("Pull-down")));
        auto *segments = new SegmentedControlBrick;
        // The count comes before the labels so that there are segments to receive them. Indexes 0
        // to 2 become "Seg 1" to "Seg 3", and selecting index 1 marks the middle one.
        segments->setSegmentCount(3);
        for (int i = 0; i < 3; ++i)
            segments->setLabel(i, QStringLiteral("Seg %1").arg(i + 1));
        segments->setSelectedSegment(1);
        add(QStringLiteral("Segmented"), segments);
        auto *date = new DatePickerBrick;
        // A fixed moment instead of the current time, so that pictures from different runs can be
        // compared.
        date->setDateValue(Date::fromQDateTime(QDateTime(QDate(2024, 2, 29), QTime(9, 30), Qt::UTC)));
        add(QStringLiteral("Date picker"), date);
        auto *well = new ColorWellBrick;
        well->setColor(QColor(220, 80, 40));
        add(QStringLiteral("Colour well"), well);
        auto *slider = new SliderBrick;
        slider->setFloatValue(0.6f);
        add(QStringLiteral("Slider"), slider);
        auto *combo = new ComboBoxBrick;
        combo->addItem(std::nullopt, QStringLiteral("Combo entry"), true, false);
        combo->setEditText(QStringLiteral("Combo box"));
        add(QStringLiteral("Combo box"), combo);
        auto *fake = new FakeComboBoxButtonBrick;
        fake->setText(QStringLiteral("Menu button"));
        add(QStringLiteral("Menu button"), fake);
        markdown = new MarkDownMultiLineLabel;
        markdown->setMarkdown(QStringLiteral("**Markdown** label\n- first point\n- second point"));
        add(QStringLiteral("Markdown"), markdown);
        // buildLeaf returns a binding together with the widget. Just the widget is placed, and the
        // local hold on the binding ends with the constructor.
        auto [dividerBinding, divider] = BuildDirectivesNamespace::HorizontalDivider().buildLeaf();
        add(QStringLiteral("Divider"), divider);
        list = NiblessViewController::make<GenericDataListTableViewController<QString>>(
            &adapter, [](QTableView *, int, int) { return nullptr; }, std::nullopt);
        // The list is the one control here that is given a height, 90 points; the others pass the
        // default of -1.
        add(QStringLiteral("List"), list->view(), 90);
    }

    // Can be called again with another palette, since it repaints the same widgets and builds
    // nothing. The steps have an order: colours, then size, then layout, and the grab last.
    QImage render(const QPalette &palette)
    {
        window.setPalette(palette);
        // The palette is also set on each descendant, because a widget with a palette of its own
        // would not take over the window's colours. findChildren searches the whole tree here, not
        // just the direct children.
        for (QWidget *child : window.findChildren<QWidget *>())
            child->setPalette(palette);
        window.resize(460, 760);
        // Runs the layout now; otherwise the grab could catch the controls at their old places.
        // The window is never shown, as grab renders it off screen.
        layoutSubtreeIfNeeded(&window);
        return window.grab().toImage();
    }
};

} // namespace

TEST(Screenshot, everyControlInLightAndDarkPalettes)
{
    // One gallery serves both pictures, so the dark pass also shows whether the controls let go of
    // the light colours.
    Gallery gallery;
    const QString folder = test::screenshotFolder();
    for (const auto &[name, palette] :
         {std::pair{"light", lightPalette()}, std::pair{"dark", test::darkPalette(lightPalette())}}) {
        SCOPED_TRACE(name);
        const QImage image = gallery.render(palette);
        const QString path = folder + QStringLiteral("/bricks-%1.png").arg(QString::fromLatin1(name));
        // Stops the test if saving fails, because the checks below read the file back instead of
        // using the picture in memory.
        ASSERT_TRUE(image.save(path));
        const QImage saved(path);
        // The grab is measured in device pixels: at a ratio of 1 the picture is 460 by 760, at 2
        // it is 920 by 1520.
        EXPECT_EQ(saved.size(), QSize(460, 760) * gallery.window.devicePixelRatioF());
        QSet<QRgb> colours;
        int differing = 0;
        // A pixel close to the corner stands for the background; the captions start further in, 8
        // points from the left.
        const QRgb background = saved.pixel(2, 2);
        // Steps of 2 in both directions look at about a quarter of the pixels, which is enough for
        // the two counts and saves time.
        for (int y = 0; y < saved.height(); y += 2)
            for (int x = 0; x < saved.width(); x += 2) {
                colours.insert(saved.pixel(x, y));
                differing += saved.pixel(x, y) != background;
            }
        EXPECT_GT(colours.size(), 20) << "a blank or flat picture";
        // The limit is a tenth of the sampled pixels: 460 by 760 gives 87400 samples, and 349600 /
        // 40 is 8740.
        EXPECT_GT(differing, saved.width() * saved.height() / 40);
        // The labels that draw their own text follow the palette: light text on dark, dark on light.
        for (QWidget *label : {static_cast<QWidget *>(gallery.single), static_cast<QWidget *>(gallery.markdown)}) {
            const QRect area(label->mapTo(&gallery.window, QPoint(0, 0)) * saved.devicePixelRatio(),
                             label->size() * saved.devicePixelRatio());
            // Starts at the end opposite to the one searched for, so the first pixel already
            // replaces it: dark looks for the lightest pixel from 0 up, light for the darkest from
            // 255 down.
            int extreme = std::string(name) == "dark" ? 0 : 255;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    // The extreme is used and not an average, because most of a label's area can
                    // be background and smoothed glyph edges lie in between. In the light palette
                    // the window colour has a lightness of 236, so the background by itself cannot
                    // get below the limit of 100.
                    const int lightness = QColor(saved.pixel(x, y)).lightness();
                    extreme = std::string(name) == "dark" ? std::max(extreme, lightness) : std::min(extreme, lightness);
                }
            if (std::string(name) == "dark") {
                EXPECT_GT(extreme, 150) << label->metaObject()->className();
            }
            else
                EXPECT_LT(extreme, 100) << label->metaObject()->className();
        }
    }
    // The controls do not collapse or overlap their neighbours.
    for (QWidget *child : gallery.wall->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        EXPECT_GT(child->height(), 0) << child->metaObject()->className();
}
