// The parameter view of "standardize time zone": a card, the target zone, the reading of dates without an
// offset and a footer, as a stack of fragments whose optional rows follow the pop-ups.

#include "actions/declarative/ActionBenefitCard.h"
#include "actions/declarative/DeclarativeLocalizable.h"
#include "actions/declarative/ParameterWallAssembly.h"
#include "actions/declarative/StandardizeTimeZoneAction.h"
#include "bricks/controls/Buttons.h"
#include "bricks/controls/ChoiceControls.h"
#include "bricks/controls/Labels.h"
#include "bricks/framework/LayoutDirective.h"
#include "bricks/framework/LayoutRecipe.h"
#include "bricks/walls/ContainerDirectives.h"
#include "platform/layout/AutoLayout.h"
#include "platform/layout/ConstraintLayout.h"
#include "shell/help/HelpManager.h"

#include <QDateTime>
#include <QTimeZone>

namespace varnelle {

namespace B = BuildDirectivesNamespace;
using namespace LayoutRecipeNamespace;

namespace {

// The second argument is the same for every pop-up entry of this view, and labels pass another one
// through tzLabel(), so an entry and a label with equal English text still reach localizable() as
// different requests.
QString tzPopupItem(const char *text)
{
    return localizable(text, "StandardizeTimeZone: popup item");
}

QString tzLabel(const char *text)
{
    return localizable(text, "StandardizeTimeZone: label");
}


// "UTC-12:00" … "UTC+14:00".
void tzAddOffsetItems(const std::shared_ptr<PopUpButtonBrickBinding<StandardizeTimeZoneAction::OffsetMinutes>> &binding)
{
    // The choices are minutes while offsetString() takes seconds, hence the factor of 60. The
    // value 345 is shown as UTC+05:45 from 20700 seconds, but the item keeps 345, the unit in
    // which the parameter is stored.
    for (qint64 minutes : StandardizeTimeZoneAction::offsetChoices())
        binding->addItem(QStringLiteral("UTC") + StandardizeTimeZoneAction::offsetString(minutes * 60),
                         StandardizeTimeZoneAction::OffsetMinutes{minutes});
}

// "America/New York (UTC-05:00)"; a zone that cannot be made gets no offset text.
QString tzZoneTitle(const QString &identifier, const QDateTime &now)
{
    // An identifier unknown to Qt gives an invalid zone, so validity is tested before an offset is
    // asked for; such a zone is still listed, ending in "(UTC)".
    const QTimeZone zone(identifier.toUtf8());
    // The offset is the one in force at the given moment, daylight saving included: New York reads
    // -05:00 in January and -04:00 in July. It only helps to recognize the zone and says nothing
    // about the offset a photo of another season gets.
    const QString offset =
        zone.isValid() ? StandardizeTimeZoneAction::offsetString(zone.offsetFromUtc(now)) : QString();
    // The replacement works on a copy because replace() changes its string in place. Underscores
    // vanish from the title alone; the identifier that gets stored comes from zoneIdentifiers()
    // and keeps them.
    return QString(identifier).replace(QLatin1Char('_'), QLatin1Char(' ')) + QStringLiteral(" (UTC") + offset
           + QLatin1Char(')');
}

} // namespace

// Works in two passes: the directives create the controls and capture each under a name, then the
// layout recipe finds them by that name and places them. A name changed in one pass has to change
// in the other. Activation comes last, when both are complete.
QWidget *StandardizeTimeZoneAction::buildParameterView()
{
    using TZ = TargetZoneMode;
    using MM = MissingOffsetMode;
    // Read once for each view built, for the two entries that name the zone. A later change of the
    // system's zone does not alter their text in a view already open.
    const QString zoneId = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    QFont footerFont = SingleLineLabel::smallFont();
    // The placeholder is filled after the text has been localized, so the lookup sees the constant
    // text and a translation may put the zone name wherever its grammar needs it.
    const QString thisMac = tzPopupItem("this Mac's time zone (%@)").replace(QStringLiteral("%@"), zoneId);
    const QString assumeThisMac = tzPopupItem("assume this Mac's time zone (%@)").replace(QStringLiteral("%@"), zoneId);
    // One moment serves all zone titles, so that the offsets in the list agree with each other
    // even if a clock change falls within the filling.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto *card = new ActionBenefitCard(
        QStringLiteral("globe.badge.clock"),
        localizable("Photos and videos out of order?", "StandardizeTimeZone: benefit card title"),
        localizable("Apple Photos honours the time zone offsets that iPhones record, Lightroom ignores them and Google "
                    "Photos derives them from the GPS location. Most cameras write local time without an offset and "
                    "many store video times in UTC. Shots from a trip taken with a phone and a camera therefore end up "
                    "out of order, with videos hours away from the matching photos. Giving every file the same offset "
                    "makes all of these apps sort them in the order they were taken.",
                    "StandardizeTimeZone: benefit card body"));
    const QString footer = localizable(
        "Technically, the EXIF shooting and digitization dates with their time zone offsets, the matching XMP and IPTC "
        "copies and the QuickTime creation dates of movies are rewritten so that every file carries the target offset. "
        "The moment in time is preserved: only the wall-clock time and the offset change. Files that already carry the "
        "target offset are left untouched.",
        "StandardizeTimeZone: footer");

    auto build = [&] {
        return BuildDirectiveBuilder::buildBlock(B::Wall([&] {
            return BuildDirectiveBuilder::buildBlock(B::ContentHuggingFragmentStackView([&] {
                // The seven fragments stand in the stack from top to bottom in this order. Each
                // optional row comes directly after the fragment whose pop-up decides about it, so
                // it appears beside its cause.
                return BuildDirectiveBuilder::buildBlock(
                    B::FragmentWall([&] {
                        return BuildDirectiveBuilder::buildBlock(B::EmbeddedControl(card).capture(V["card"]));
                    }).capture(V["fragmentCard"]),
                    B::FragmentWall([&] {
                        return BuildDirectiveBuilder::buildBlock(
                            B::StaticLabel(tzLabel("Convert embedded timestamps to:")).capture(V["labelTarget"]),
                            B::PopupButtonWithEnum<TZ>(pTargetMode())
                                .code1(CodeExecutionPhase::prepare,
                                       [thisMac](PopUpButtonBrick *, auto binding, Assembly *) {
                                           // Each entry carries its enumeration value, so entries
                                           // may be reordered without changing what stored
                                           // settings mean. A new mode needs an entry here and a
                                           // wider range than 0 to 3 in its RawRepresentation.
                                           binding->addItem(thisMac, TZ::currentZone);
                                           binding->addItem(tzPopupItem("UTC"), TZ::utc);
                                           binding->addItem(tzPopupItem("a fixed UTC offset"), TZ::fixedOffset);
                                           binding->addItem(tzPopupItem("another time zone"), TZ::otherZone);
                                       })
                                .capture(V["popupTarget"]));
                    }).capture(V["fragmentTarget"]),
                    B::DynamicFragmentWall<TZ>::showIf(pTargetMode(), TZ::fixedOffset, [&] {
                        // This row and the zone row below watch the same variable for different
                        // values, so at most one of them is shown, and neither for the current
                        // zone or UTC.
                        return BuildDirectiveBuilder::buildBlock(
                            B::StaticLabel(tzLabel("Fixed offset:")).capture(V["labelFixed"]),
                            B::PopupButtonWithEnum<StandardizeTimeZoneAction::OffsetMinutes>(pTargetOffset())
                                .code1(CodeExecutionPhase::prepare,
                                       [](PopUpButtonBrick *, auto binding, Assembly *) { tzAddOffsetItems(binding); })
                                .capture(V["popupFixed"]));
                    }).capture(V["fragmentFixed"]),
                    B::DynamicFragmentWall<TZ>::showIf(pTargetMode(), TZ::otherZone, [&] {
                        // The pop-up works with positions, while the parameter keeps an
                        // identifier. zoneIndexVariable() translates between them: choosing the
                        // entry with position 2 stores the identifier at zoneIdentifiers()[2].
                        return BuildDirectiveBuilder::buildBlock(
                            B::StaticLabel(tzLabel("Time zone:")).capture(V["labelZone"]),
                            B::PopupButtonWithEnum<ZoneIndex>(zoneIndexVariable())
                                .code1(CodeExecutionPhase::prepare,
                                       [now](PopUpButtonBrick *, auto binding, Assembly *) {
                                           const QStringList &zones = zoneIdentifiers();
                                           // The number given to an entry must be its position in
                                           // zoneIdentifiers(), not its place in the menu. If
                                           // entries are ever skipped or sorted by title, each
                                           // still has to keep its own k, or another zone would be
                                           // stored.
                                           for (qint64 k = 0; k < zones.size(); ++k)
                                               binding->addItem(tzZoneTitle(zones.at(k), now), ZoneIndex{k});
                                       })
                                .capture(V["popupZone"]));
                    }).capture(V["fragmentZone"]),
                    B::FragmentWall([&] {
                        // The divider belongs to this fragment, so it stays directly above the
                        // heading whether or not one of the optional rows before it is shown.
                        return BuildDirectiveBuilder::buildBlock(
                            B::HorizontalDivider().capture(V["separator"]),
                            B::StaticLabel(tzLabel("Timestamps without a time zone offset:")).capture(V["labelMissing"]),
                            B::PopupButtonWithEnum<MM>(pMissingMode())
                                .code1(CodeExecutionPhase::prepare,
                                       [assumeThisMac](PopUpButtonBrick *, auto binding, Assembly *) {
                                           // These modes matter only for dates that carry no
                                           // offset. The first three each yield an assumed zone;
                                           // with the last, assumedZoneForMissingOffset() returns
                                           // none.
                                           binding->addItem(assumeThisMac, MM::assumeCurrentZone);
                                           binding->addItem(tzPopupItem("assume UTC"), MM::assumeUTC);
                                           binding->addItem(tzPopupItem("assume a fixed UTC offset"), MM::assumeFixedOffset);
                                           binding->addItem(tzPopupItem("leave the file unchanged"), MM::leaveUnchanged);
                                       })
                                .capture(V["popupMissing"]));
                    }).capture(V["fragmentMissing"]),
                    B::DynamicFragmentWall<MM>::showIf(pMissingMode(), MM::assumeFixedOffset, [&] {
                        // Offers the same offsets as the fixed target but is bound to a variable
                        // of its own, so dates can be read as +02:00 and converted to -05:00.
                        return BuildDirectiveBuilder::buildBlock(
                            B::StaticLabel(tzLabel("Assumed offset:")).capture(V["labelAssumed"]),
                            B::PopupButtonWithEnum<StandardizeTimeZoneAction::OffsetMinutes>(pMissingOffset())
                                .code1(CodeExecutionPhase::prepare,
                                       [](PopUpButtonBrick *, auto binding, Assembly *) { tzAddOffsetItems(binding); })
                                .capture(V["popupAssumed"]));
                    }).capture(V["fragmentAssumed"]),
                    B::FragmentWall([&] {
                        return BuildDirectiveBuilder::buildBlock(
                            B::HorizontalDivider().capture(V["separator2"]),
                            B::MultilineText(footer)
                                .style([footerFont](QLabel *text) {
                                    wrapsToItsWidth(text)->setFont(footerFont);
                                    // A wrapping text gives way to the help button beside it.
                                    setContentCompressionResistancePriority(text, layoutPriorityDefaultLow,
                                                                            Qt::Horizontal);
                                })
                                .capture(V["footer"]),
                            B::PushButton(B::PushButton::HelpButton{})
                                .onClick([] { HelpManager::shared().open(HelpTopic::standardizeTimeZoneAction); })
                                .capture(V["helpButton"]));
                    }).capture(V["fragmentFooter"]));
            })
                                                         .code([](FragmentStackView *stack, auto, Assembly *) {
                                                             stack->setOrientation(Qt::Vertical);
                                                         })
                                                         .capture(V["stack"]));
        }).capture(V["container"]));
    };
    // The qualified name is needed: the local lambda is also called build and hides the function
    // of the namespace.
    std::shared_ptr<Assembly> assembly = varnelle::build(makeBuildDirectives(build));

    Wall *wall = newRootWall();
    add(wall, assembly->first(), [](LayoutConstraintMaker &maker) { maker.fillContainer(); });

    // Lays out a row with its label to the left of the pop-up, as the three optional rows need it.
    // With a label 80 wide, the pop-up starts at 107 + 80 + 6 = 193.
    auto beside = [&](const char *fragment, const char *labelKey, const char *popupKey) {
        return Block(V[fragment], [this, labelKey, popupKey] {
            // The pop-up alone sets the row's height: 6 above it and nothing below, so 24 becomes
            // 30. The label is only centred on it and adds no height.
            return LayoutDirectiveBuilder::buildBlock(
                V[popupKey].top(6), V[popupKey].after(V[labelKey], 6), V[popupKey].flushBottom(),
                V[labelKey].left(107), V[labelKey].sameCenterY(V[popupKey]));
        });
    };
    // Positions in a block are relative to its fragment. Headings and dividers start at 91,
    // pop-ups and row labels at 107, which indents the choices by 16 under their heading.
    varnelle::apply(
        makeLayoutRecipe([&] {
            return LayoutDirectiveBuilder::buildBlock(
                Block(V["container"],
                      [this] {
                          // No bottom edge is tied here, so the stack is not stretched to the
                          // container and its height can follow the rows shown.
                          return LayoutDirectiveBuilder::buildBlock(V["stack"].flushTop(), V["stack"].flushLeft(),
                                                                    V["stack"].flushRight());
                      }),
                Block(V["fragmentCard"],
                      [this] {
                          // Insets from the right are negative: in a fragment 400 wide the card
                          // reaches from 12 to 388.
                          return LayoutDirectiveBuilder::buildBlock(V["card"].top(12), V["card"].left(12),
                                                                    V["card"].right(-12), V["card"].flushBottom());
                      }),
                Block(V["fragmentTarget"],
                      [this] {
                          // The constraints form an unbroken chain from top to bottom, which gives
                          // the fragment its height: 16, the label, 4, the pop-up. Leaving out a
                          // link would leave that height undetermined.
                          return LayoutDirectiveBuilder::buildBlock(
                              V["labelTarget"].top(16), V["labelTarget"].left(91),
                              V["popupTarget"].below(V["labelTarget"], 4), V["popupTarget"].left(107),
                              V["popupTarget"].flushBottom());
                      }),
                beside("fragmentFixed", "labelFixed", "popupFixed"), beside("fragmentZone", "labelZone", "popupZone"),
                Block(V["fragmentMissing"],
                      [this] {
                          return LayoutDirectiveBuilder::buildBlock(
                              V["separator"].top(12), V["separator"].left(91), V["separator"].right(-8),
                              V["labelMissing"].below(V["separator"], 12), V["labelMissing"].left(91),
                              V["popupMissing"].below(V["labelMissing"], 4), V["popupMissing"].left(107),
                              V["popupMissing"].flushBottom());
                      }),
                beside("fragmentAssumed", "labelAssumed", "popupAssumed"),
                Block(V["fragmentFooter"], [this] {
                    // The text takes the width left by the button: with a fragment 500 wide and a
                    // button of 24, the button spans 464 to 488 and the text 91 to 456. The text's
                    // height sets the fragment's, and the button is centred on it.
                    return LayoutDirectiveBuilder::buildBlock(
                        V["separator2"].top(12), V["separator2"].left(91), V["separator2"].right(-8),
                        V["footer"].below(V["separator2"], 8), V["footer"].left(91),
                        V["footer"].before(V["helpButton"], 8), V["footer"].bottom(-8), V["helpButton"].right(-12),
                        V["helpButton"].sameCenterY(V["footer"]));
                }));
        }),
        wall);
    keepContentAboveBottom(assembly->first());
    assembly->activate();
    // The local pointer ends with this method, so the member keeps the assembly alive while the
    // view is in use. Building the view again replaces the one held before.
    m_paramAssembly = assembly;
    return wall;
}

} // namespace varnelle
