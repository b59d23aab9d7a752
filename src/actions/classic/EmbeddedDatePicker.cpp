/*
 * Keeps the chosen image mode and movie mode in two variables that stand between an action and a
 * pair of pop-up menus. A mode pushed in by the action and one picked from a menu are stored in
 * the same variable, whose listeners tell the client and, once the view is built, select the
 * matching menu item. The view is made on the first request and watched through a guarded pointer,
 * since its owner may delete it before the picker goes.
 */
#include "actions/classic/EmbeddedDatePicker.h"

#include "bricks/controls/Buttons.h"
#include "bricks/controls/ChoiceControls.h"
#include "bricks/walls/BricksFactory.h"
#include "bricks/walls/Wall.h"
#include "core/actions/EmbeddedDateModes.h"
#include "platform/AppText.h"
#include "platform/layout/ConstraintLayout.h"
#include "shell/help/HelpManager.h"
#include "shell/help/HelpTopic.h"

#include <QCoreApplication>
#include <QLabel>

#include <algorithm>

namespace varnelle {

namespace {
using Direction = SmartLayoutDirectionsType;

// Each item carries the raw value of its mode as its tag, and selection goes by that tag. The
// order of the menu is therefore free to differ from the numbering of the modes, as long as the
// raw values stay as stored.
template <typename Mode> void fill(PopUpButtonBrick *popUp, const std::vector<Mode> &order,
                                   const std::shared_ptr<StraightVariable<qint64>> &variable)
{
    for (const Mode mode : order) {
        const qint64 raw = qint64(mode);
        popUp->addMenuItem(localized(title(mode)), raw, [variable, raw] { variable->setValue(raw); });
    }
}
} // namespace

EmbeddedDatePicker::EmbeddedDatePicker(Kind kind, qint64 defaultMovieMode, Client client, QObject *parent)
    : QObject(parent), m_kind(kind), m_defaultMovieMode(defaultMovieMode), m_client(std::move(client)),
      m_imageMode(std::make_shared<StraightVariable<qint64>>(0)),
      m_movieMode(std::make_shared<StraightVariable<qint64>>(0))
{
    // Every store is reported, also one of the same value.
    m_imageMode->addColdListener([this](const qint64 &raw) {
        // Either callback may be left unset; calling an empty std::function would throw.
        if (m_client.setImageMode)
            m_client.setImageMode(raw);
    });
    m_movieMode->addColdListener([this](const qint64 &raw) {
        if (m_client.setMovieMode)
            m_client.setMovieMode(raw);
    });
}

EmbeddedDatePicker::~EmbeddedDatePicker()
{
    // The pointer is null if the view was never requested or its owner has already deleted it.
    // Otherwise deletion waits for the event loop, so a view in the middle of handling an event is
    // not torn down under it.
    if (m_view)
        m_view->deleteLater();
}

void EmbeddedDatePicker::setImageMode(qint64 raw)
{
    // Sources and destinations number their modes separately, so the stored number must go through
    // the migration of its own kind. The client is told the migrated number, not the one passed
    // in.
    m_imageMode->setValue(m_kind == Kind::source ? qint64(imageSourceDateModeMigrating(raw))
                                                 : qint64(imageDestinationDateModeMigrating(raw)));
}

// With a default of 2, a stored 12 or -1 becomes 2 and is reported to the client as 2, while 9 is
// kept. The default itself is not checked.
void EmbeddedDatePicker::setMovieMode(qint64 raw)
{
    // Both movie enumerations have the raw values 0 to 9; a stored number outside them has no item to
    // show, and the action's default takes its place.
    m_movieMode->setValue(raw >= 0 && raw <= 9 ? raw : m_defaultMovieMode);
}

QWidget *EmbeddedDatePicker::view()
{
    // If the owner deleted the earlier view, a new one is built and gets its own pair of
    // listeners; those of the old view stay attached but find their pop-ups gone.
    if (m_view)
        return m_view;
    auto *wall = new Wall;
    new ConstraintLayout(wall);
    BricksFactory &f = wall->factory();

    QLabel *imageLabel = f.label(localized("For Images:"), [](LayoutConstraintMaker &m) {
        m.container().place(Direction::left).place(Direction::top);
    });
    QLabel *movieLabel = f.label(localized("For Movies:"), [imageLabel](LayoutConstraintMaker &m) {
        m.container().place(Direction::left);
        m.and_(imageLabel).pin(LayoutAttribute::top, LayoutAttribute::bottom, 12).pin(Direction::right, 0);
    });
    // The wider label sets the column both labels end at.
    const int labelWidth = std::max(imageLabel->sizeHint().width(), movieLabel->sizeHint().width());
    // With size hints of 70 and 64, both labels become at least 70 wide, so the pop-ups placed at
    // their right edges line up.
    imageLabel->setMinimumWidth(labelWidth);
    movieLabel->setMinimumWidth(labelWidth);

    PopUpButtonBrick *imagePopUp = f.popupButton([imageLabel](LayoutConstraintMaker &m) {
        m.and_(imageLabel).pin(LayoutAttribute::left, LayoutAttribute::right, 2).place(Direction::centerY);
    });
    PopUpButtonBrick *moviePopUp = f.popupButton([movieLabel, imagePopUp](LayoutConstraintMaker &m) {
        m.and_(movieLabel).pin(LayoutAttribute::left, LayoutAttribute::right, 2).place(Direction::centerY);
        m.and_(imagePopUp).width(1);
        m.container().place(Direction::bottom);
    });
    const bool source = m_kind == Kind::source;
    if (source) {
        // The menus must come from the same kind that setImageMode migrates for. They are filled
        // before the listeners below are attached, so that an item with the selected tag is there
        // to be found.
        fill(imagePopUp, imageSourceMenuOrder(), m_imageMode);
        fill(moviePopUp, movieSourceMenuOrder(), m_movieMode);
    } else {
        fill(imagePopUp, imageDestinationMenuOrder(), m_imageMode);
        fill(moviePopUp, movieDestinationMenuOrder(), m_movieMode);
    }
    f.helpButton(
        [source] {
            HelpManager::shared().open(source ? HelpTopic::ContentCreationDateSources
                                              : HelpTopic::ContentCreationDateDestinations);
        },
        [imagePopUp](LayoutConstraintMaker &m) {
            m.and_(imagePopUp).place(Direction::after).place(Direction::centerY);
            m.container().place(Direction::right);
        });

    // The variables belong to the picker and can outlive the pop-ups, which go with the wall;
    // hence the guarded pointers in the listeners.
    const QPointer<PopUpButtonBrick> image(imagePopUp), movie(moviePopUp);
    m_imageMode->addHotListener([image](const qint64 &raw) {
        if (image)
            image->selectItemWithTag(raw);
    });
    m_movieMode->addHotListener([movie](const qint64 &raw) {
        if (movie)
            movie->selectItemWithTag(raw);
    });
    m_imagePopUp = imagePopUp;
    m_moviePopUp = moviePopUp;
    m_view = wall;
    return wall;
}

} // namespace varnelle
