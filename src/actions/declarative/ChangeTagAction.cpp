/*
 * Writes a list of tag and value rows into files and runs the editor for that list, including an
 * invitation card that slides in while a location tag is among the rows. The rows live in one
 * stored parameter: activate loads them into the editor, validateNow copies them back, and an
 * execution reads only the stored form. Label changes in the editor update a shared yes/no
 * variable, whose listener moves the card by changing one constraint's constant. The card is
 * parked below the wall's edge rather than hidden, so its height stays known to the layout.
 */
#include "actions/declarative/ChangeTagAction.h"

#include "actions/classic/EditTagMultiLineView.h"
#include "actions/classic/ActionSupport.h"
#include "actions/declarative/DeclarativeSupport.h"
#include "actions/declarative/GeovantInvitationCard.h"
#include "bricks/framework/LayoutRecipe.h"
#include "bricks/walls/ContainerDirectives.h"
#include "core/actions/ErrorMessageHelper.h"
#include "metadata/filetypes/FileExtensionHelper.h"
#include "metadata/gps/GPSTagValueHelper.h"
#include "metadata/tags/TagLibrary.h"
#include "metadata/writers/ExifToolManager.h"
#include "platform/layout/AutoLayout.h"

#include <QEasingCurve>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVariantAnimation>

#include <algorithm>

namespace varnelle {

namespace {

namespace B = BuildDirectivesNamespace;
using namespace LayoutRecipeNamespace;

bool changeTagTakesTagChanges(const QString &path)
{
    return FileExtensionHelper::shared().isExifTagWritingCompatibleFormat(path);
}

// The rows when every one is a {text: text} map; none otherwise.
std::optional<QVariantList> changeTagTextRows(const QVariant &value)
{
    // The type is tested exactly, without conversion, and one bad row rejects the whole list: a
    // value stored as the number 5 instead of "5" gives nothing. An empty list and empty maps do
    // pass, so callers handle those themselves.
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList rows = value.toList();
    for (const QVariant &row : rows) {
        if (row.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap map = row.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (it.value().typeId() != QMetaType::QString)
                return std::nullopt;
    }
    return rows;
}

} // namespace

ChangeTagAction::ChangeTagAction()
    : ExifToolWritingAction(Writes::tags)
    , m_locationTagSelected(std::make_shared<StraightReadWriteVariable<bool>>(false))
{
    registerDefaultParameterValue(defaultTagsAndValues(), QString::fromLatin1(tagsAndValuesKey));
    // The listener is stored in a shared variable that can outlive this action, hence the weak
    // pointer instead of a captured this.
    const QPointer<ChangeTagAction> weak(this);
    m_locationTagSelected->addColdListener([weak](const bool &visible) {
        if (weak)
            weak->setCardVisible(visible);
    });
}

ChangeTagAction::~ChangeTagAction()
{
    // The animation belongs to the parameter view, not to this object, so it could otherwise keep
    // running after the action is gone.
    if (m_cardAnimation)
        m_cardAnimation->stop();
}

QString ChangeTagAction::actionName() const
{
    return QStringLiteral("change tag");
}

QVariantList ChangeTagAction::defaultTagsAndValues()
{
    return {QVariantMap{{QStringLiteral("Make"), QStringLiteral("Apple")}},
            QVariantMap{{QStringLiteral("Model"), QStringLiteral("iPhone 6 Plus")}}};
}

QVariantList ChangeTagAction::tagsAndValues() const
{
    // A malformed list reads as empty here. An execution does not use this shortcut, since it
    // reports such a list as an error.
    return changeTagTextRows(parameterValueForKey(QString::fromLatin1(tagsAndValuesKey))).value_or(QVariantList());
}

void ChangeTagAction::setTagsAndValues(const QVariantList &rows)
{
    // Storing an equal list is skipped, so validating without an edit does not count as a change.
    if (parameterValueForKey(QString::fromLatin1(tagsAndValuesKey)) != QVariant(rows))
        setParameterValue(rows, QString::fromLatin1(tagsAndValuesKey));
}

bool ChangeTagAction::isPlainTagName(const QString &tag)
{
    // Accepts a name with at most one group prefix, each part starting with a letter: "Make" and
    // "EXIF:Make" match, while "-Make", "Ma*" and "A:B:C" do not. \z is used because $ would also
    // match before a trailing line break.
    static const QRegularExpression plain(
        QStringLiteral("\\A(?:([A-Za-z][A-Za-z0-9_-]*):)?([A-Za-z][A-Za-z0-9_-]*)\\z"));
    const QRegularExpressionMatch match = plain.match(tag);
    if (!match.hasMatch())
        return false;
    // Each part is compared on its own, so "all", "EXIF:All" and "ALL:Make" are refused. Without a
    // prefix the first capture is empty and passes.
    for (int part = 1; part <= 2; ++part)
        if (match.captured(part).compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

void ChangeTagAction::activate(QObject *sender)
{
    BaseAction::activate(sender);
    // Builds the view on first use; m_multiLineView is used without a null check below and is set
    // only by that build.
    QWidget *view = parameterView();
    m_multiLineView->setLabelOptions(TagLibrary::sharedInstance().tagList());
    QVariantList rows = tagsAndValues();
    if (rows.isEmpty())
        rows = defaultTagsAndValues();
    // Loading rows can switch the location state, and the card should then take its place at once
    // instead of sliding. The layout pass before setCardVisible gives the card its height, from
    // which the parked offset is worked out.
    m_cardAnimationsEnabled = false;
    m_multiLineView->setLabelsAndValues(rows);
    layoutSubtreeIfNeeded(view);
    setCardVisible(m_locationTagSelected->value());
    m_cardAnimationsEnabled = true;
    m_actionWasActivated = true;
}

void ChangeTagAction::validateNow()
{
    // Until activate has loaded the stored rows, the editor's content must not overwrite them.
    if (!m_actionWasActivated || !m_multiLineView)
        return;
    setTagsAndValues(changeTagTextRows(m_multiLineView->labelsAndValues()).value_or(QVariantList()));
}

void ChangeTagAction::addTag(const QString &tag, const QString &value)
{
    // Makes sure that the editor exists, since it is used below whether or not the action was
    // activated.
    parameterView();
    QVariantList rows = tagsAndValues();
    bool replaced = false;
    for (QVariant &row : rows) {
        // The first row holding the tag is replaced as a whole and keeps its place; a tag not yet
        // listed goes to the end. With Make and Model stored, adding Model changes the second row,
        // and adding Artist makes a third.
        if (row.toMap().contains(tag)) {
            row = QVariantMap{{tag, value}};
            replaced = true;
            break;
        }
    }
    if (!replaced)
        rows << QVariantMap{{tag, value}};
    setTagsAndValues(rows);
    // Without an activation the editor has no tag names to offer yet, so they are supplied before
    // the rows.
    if (m_multiLineView->labelOptions().isEmpty())
        m_multiLineView->setLabelOptions(TagLibrary::sharedInstance().tagList());
    m_multiLineView->setLabelsAndValues(rows);
}

QString ChangeTagAction::prepareWithInputContext(const QVariantMap &input)
{
    const QString path = inputPathOf(input);
    // The base is asked only for a file whose format takes tag changes, so its answer, whatever it
    // is, never reaches other items.
    return !path.isEmpty() && changeTagTakesTagChanges(path)
               ? BaseAction::prepareWithInputContext(input)
               : doesNotApplyToken;
}

void ChangeTagAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    const QString path = inputPathOf(input);
    if (path.isEmpty())
        return;
    const std::optional<QVariantList> stored = changeTagTextRows(parameterValueForKey(QString::fromLatin1(tagsAndValuesKey)));
    // A malformed list and an empty one end the same way, with a setting error and no write.
    if (!stored || stored->isEmpty()) {
        ErrorMessageHelper::shared().addInvalidSettingError(path, localizable("No tag to change is listed.", "ChangeTag: error"),
                                                            output);
        return;
    }
    QStringList pairs;
    QStringList refused;
    // Rows are normalized before they are taken apart, so the names checked and the values written
    // are the normalized ones.
    for (const QVariant &row : GPSTagValueHelper::normalizedRows(*stored)) {
        const QVariantMap map = row.toMap();
        if (map.isEmpty())
            continue;
        const QString tag = map.firstKey();
        // Settings files and droplets can be edited by hand: a tag name reaches the writer only when it
        // names one tag, so it can never act as an option or widen the change.
        if (!isPlainTagName(tag))
            refused << QLatin1Char('"') + tag + QLatin1Char('"');
        // A flat list of alternating names and values: {Make: Apple} and {Model: X} become Make,
        // Apple, Model, X. Refused names are added as well, but the return below keeps such a list
        // from the writer.
        pairs << tag << map.first().toString();
    }
    if (!refused.isEmpty()) {
        ErrorMessageHelper::shared().addInvalidSettingError(
            path, localizable("These are not tag names: %1.", "ChangeTag: error").arg(refused.join(QStringLiteral(", "))),
            output);
        return;
    }
    QStringList notHeld;
    // Success ends here. On failure notHeld tells two cases apart: when it is empty the general
    // message stands, otherwise a more specific one is built below.
    if (ExifToolManager::sharedInstance().setTagsOfFileAtPath(path, pairs, &notHeld))
        return;
    ErrorMessageHelper::shared().addTagsCouldNotBeChangedError(path, output);
    if (notHeld.isEmpty())
        return;
    // The writer wrote none of the rows, since the file has no place for some of them: say which, and
    // where a photo keeps what GPSCoordinates holds in a movie.
    QString message = notHeld.size() == 1
                          ? localizable("This type of file has no place for the tag %1. None of the tags were "
                                        "written; the file was left as it was.",
                                        "ChangeTag: error")
                                .arg(notHeld.first())
                          : localizable("This type of file has no place for the tags %1. None of the tags were "
                                        "written; the file was left as it was.",
                                        "ChangeTag: error")
                                .arg(notHeld.join(QStringLiteral(", ")));
    const bool coordinates = std::any_of(notHeld.begin(), notHeld.end(), [](const QString &tag) {
        // The part after the last colon is compared, so the hint appears with or without a group
        // prefix: "QuickTime:GPSCoordinates" yields "GPSCoordinates".
        return tag.section(QLatin1Char(':'), -1).compare(QLatin1String("GPSCoordinates"), Qt::CaseInsensitive) == 0;
    });
    if (coordinates)
        message += QStringLiteral("\n\n")
                   + localizable("Photos keep a position in GPSLatitude and GPSLongitude: use those rows (with "
                                 "GPSLatitudeRef and GPSLongitudeRef) instead of GPSCoordinates.",
                                 "ChangeTag: error");
    // Inserting replaces an earlier value under this key, so the specific text has to be stored
    // after the general error was added.
    output.insert(QString::fromLatin1(outputkeys::errorMessage), message);
}

void ChangeTagAction::addPreviewDataFor(const QString &path, QVariantMap &row)
{
    BaseAction::addPreviewDataFor(path, row);
    row.insert(QStringLiteral("supported"), changeTagTakesTagChanges(path) ? QStringLiteral("yes") : QStringLiteral("no"));
}

void ChangeTagAction::updateLocationTagSelection()
{
    bool selected = false;
    for (const QString &label : m_multiLineView->currentLabels())
        if ((selected = TagLibrary::isLocationTag(label)))
            break;
    // The variable is set only on a real change, so typing in a row does not start the card's
    // slide again.
    if (selected != m_locationTagSelected->value())
        m_locationTagSelected->setValue(selected);
}

double ChangeTagAction::cardOffset() const
{
    return m_cardBottomConstraint ? m_cardBottomConstraint->constant() : 0;
}

double ChangeTagAction::parkedOffset() const
{
    const int height = m_card ? m_card->height() : 0;
    // Offsets count downwards from the container's bottom edge, so a card 90 high is parked at
    // 102, with its top 12 below the edge. Before the first layout the height is 0, and the large
    // fallback keeps the card out of sight whatever height it gets.
    return height > 0 ? height + 12 : 1012;
}

void ChangeTagAction::setCardVisible(bool visible)
{
    if (!m_card || !m_cardBottomConstraint || !builtParameterView())
        return;
    const double target = visible ? shownCardOffset : parkedOffset();
    // A slide makes sense only in a window that is on screen; otherwise the constant jumps to its
    // target at the end of the method.
    if (m_cardAnimationsEnabled && builtParameterView()->window()->isVisible()) {
        // The card may still sit at the fallback offset, from where most of the slide would be out
        // of sight, so it first moves to the place that fits its height. During a running slide
        // this is skipped, because the card would jump.
        if (visible && !m_cardIsAnimating) {
            m_cardBottomConstraint->setConstant(parkedOffset());
            layoutSubtreeIfNeeded(builtParameterView());
        }
        // The old slide stops before the new one reads its start value. Turning round halfway
        // therefore continues from where the card is.
        if (m_cardAnimation)
            m_cardAnimation->stop();
        m_cardIsAnimating = true;
        auto *animation = new QVariantAnimation(builtParameterView());
        animation->setDuration(250);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(m_cardBottomConstraint->constant());
        animation->setEndValue(target);
        const QPointer<ChangeTagAction> weak(this);
        connect(animation, &QVariantAnimation::valueChanged, builtParameterView(), [weak](const QVariant &value) {
            if (weak && weak->m_cardBottomConstraint) {
                weak->m_cardBottomConstraint->setConstant(value.toDouble());
                setNeedsLayout(weak->builtParameterView());
            }
        });
        connect(animation, &QVariantAnimation::finished, builtParameterView(), [weak] {
            if (!weak)
                return;
            // Cleared first, because reparkCardIfNeeded returns at once while a slide is marked as
            // running. The call then catches up with a height change that came during the slide.
            weak->m_cardIsAnimating = false;
            weak->reparkCardIfNeeded();
        });
        m_cardAnimation = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    m_cardBottomConstraint->setConstant(target);
    setNeedsLayout(builtParameterView());
}

void ChangeTagAction::reparkCardIfNeeded()
{
    // A shown card must stay where it is, and a sliding one is dealt with when its animation
    // finishes.
    if (m_locationTagSelected->value() || m_cardIsAnimating || !m_cardBottomConstraint)
        return;
    const double parked = parkedOffset();
    // When a parked card grows from 90 to 120, for instance because its text wraps anew, the
    // offset moves from 102 to 132; otherwise its top edge would show. The tolerance of half a
    // unit avoids needless layout passes.
    if (std::abs(m_cardBottomConstraint->constant() - parked) > 0.5) {
        m_cardBottomConstraint->setConstant(parked);
        if (builtParameterView())
            setNeedsLayout(builtParameterView());
    }
}

// Puts the scrolling row editor and the card into one wall, adds the constraints that let the card
// push the editor up, and connects the callbacks that keep the card's place and the wall's height
// current. The members are set before those callbacks are installed, since they read them.
QWidget *ChangeTagAction::buildParameterView()
{
    auto *editor = new EditTagMultiLineView;
    editor->resize(500, 200);
    const QPointer<ChangeTagAction> weak(this);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(editor);
    setTranslatesAutoresizingMaskIntoConstraints(scroll, false);
    auto *card = new GeovantInvitationCard;
    m_multiLineView = editor;
    m_scrollView = scroll;
    m_card = card;

    const auto directives = makeBuildDirectives([&] {
        return BuildDirectiveBuilder::buildBlock(
            B::ContentHuggingFragmentStackView([&] {
                return BuildDirectiveBuilder::buildBlock(B::EmbeddedControl(scroll).capture(V["scrollView"]),
                                                         B::EmbeddedControl(card).capture(V["card"]));
            })
                .code([](FragmentStackView *stack, std::shared_ptr<Binding>, Assembly *) {
                    stack->setOrientation(Qt::Vertical);
                })
                .capture(V["container"]));
    });
    // The parked card lies below the wall's edge, where the wall clips it away.
    Wall *wall = buildParameterWall(directives, [this] {
        return LayoutDirectiveBuilder::buildBlock(Block(V["container"], [this] {
            return LayoutDirectiveBuilder::buildBlock(V["scrollView"].flushTop(), V["scrollView"].flushLeft(),
                                                      V["scrollView"].flushRight(), V["card"].left(12),
                                                      V["card"].right(-12));
        }));
    }, m_paramAssembly, {card});
    QWidget *container = m_paramAssembly->first();
    using A = LayoutAttribute;
    using R = LayoutRelation;
    // The one constraint that setCardVisible and reparkCardIfNeeded move. It starts parked, so a
    // new view shows no card.
    m_cardBottomConstraint =
        LayoutConstraint::constraintWithItem(card, A::bottom, R::equal, container, A::bottom, 1, parkedOffset());
    // With the card parked, its top lies at least 12 below the container's bottom, so this line
    // would put the scroller's end at least 4 outside. The required limit in scrollInside holds it
    // at the edge. With the card shown, the priority of 700 beats the 250 of scrollToBottom and
    // the scroller ends 8 above the card.
    auto scrollAboveCard = LayoutConstraint::constraintWithItem(scroll, A::bottom, R::equal, card, A::top, 1, -8);
    scrollAboveCard->setPriority(700);
    auto scrollInside = LayoutConstraint::constraintWithItem(scroll, A::bottom, R::lessThanOrEqual, container, A::bottom, 1, 0);
    auto scrollToBottom = LayoutConstraint::constraintWithItem(scroll, A::bottom, R::equal, container, A::bottom, 1, 0);
    scrollToBottom->setPriority(250);
    addConstraints(container, {m_cardBottomConstraint, scrollAboveCard, scrollInside, scrollToBottom});
    // The window gives the wall the rows' height where it has room (a few rows at most; the scroller shows
    // the rest), and the card's room while the card is shown.
    const QPointer<EditTagMultiLineView> weakEditor(editor);
    // The closures are kept by the editor and the card's connection, so they hold weak pointers
    // and do nothing once one of the objects is gone.
    const QPointer<Wall> weakWall(wall);
    const auto fitRows = [weak, weakEditor, weakWall] {
        if (!weak || !weakEditor || !weakWall)
            return;
        const bool cardShown = weak->m_locationTagSelected->value() && weak->m_card;
        // The card has no size hint of its own: its height comes from the wall's layout and follows its
        // width (the text wraps). The height it was last given is used, and every change of its frame fits
        // the wall again.
        const int cardRoom = cardShown ? weak->m_card->height() + 12 + 8 : 0;
        // Rows 300 high with a shown card 90 high give 220 + 8 + 110 = 338; rows 100 high without
        // the card give 108.
        weakWall->setMinimumHeight(std::min(weakEditor->sizeHint().height(), 220) + 8 + cardRoom);
    };
    fitRows();
    editor->setLabelsDidChange([weak, fitRows] {
        // The selection is updated before the fit, because fitRows reads it to decide whether to
        // add the card's room.
        if (weak)
            weak->updateLocationTagSelection();
        fitRows();
    });
    // The wall is the connection's context, so the connection ends with the wall. The parked
    // offset is corrected first, then the wall is fitted to the card's new height.
    connect(card, &GeovantInvitationCard::frameChanged, wall, [weak, fitRows] {
        if (weak)
            weak->reparkCardIfNeeded();
        fitRows();
    });
    return wall;
}

} // namespace varnelle
