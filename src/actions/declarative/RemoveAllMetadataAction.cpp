/*
 * Strips all embedded metadata from one file at a time, with one choice left to the user: whether
 * the ICC colour profile stays. A single format check backs both the prepare step, which turns
 * other files away, and the yes or no in the preview row. The execute step passes the path and the
 * choice to the shared ExifTool manager and turns a false result into an error entry in the
 * output. The checkbox and the execute step both get their value through pPreserveICC().
 */
#include "actions/declarative/RemoveAllMetadataAction.h"

#include "actions/declarative/DeclarativeLocalizable.h"
#include "actions/declarative/ParameterWallAssembly.h"
#include "bricks/controls/Buttons.h"
#include "bricks/controls/Labels.h"
#include "bricks/framework/LayoutRecipe.h"
#include "bricks/walls/ContainerDirectives.h"
#include "core/actions/ActionParameterStore.h"
#include "core/actions/ErrorMessageHelper.h"
#include "metadata/filetypes/FileExtensionHelper.h"
#include "metadata/writers/ExifToolManager.h"

namespace varnelle {

namespace B = BuildDirectivesNamespace;
using namespace LayoutRecipeNamespace;

namespace {

bool stripCanBeStripped(const QString &path)
{
    return FileExtensionHelper::shared().isMetadataStrippingCompatibleFormat(path);
}

} // namespace

RemoveAllMetadataAction::RemoveAllMetadataAction() : ExifToolWritingAction(Writes::tags)
{
    // The result is dropped: the call is made so that the parameter is set up under its key, with
    // its default of true, before the action is used.
    pPreserveICC();
}

QString RemoveAllMetadataAction::actionName() const
{
    return QStringLiteral("strip metadata");
}

std::shared_ptr<ClosureBackedVariable<bool>> RemoveAllMetadataAction::pPreserveICC()
{
    return booleanParameter(m_preserveICC, preserveICCKey, true);
}

QString RemoveAllMetadataAction::prepareWithInputContext(const QVariantMap &input)
{
    // This is where the format is checked for a run; executeWithInputContext() does not repeat the
    // check.
    return proceedWhen(input, stripCanBeStripped);
}

void RemoveAllMetadataAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    const std::optional<QString> path = textInputPath(input);
    // Without a path the && stops early, so neither the manager nor the error helper is called.
    // The ICC choice is read anew for each file.
    if (path && !ExifToolManager::sharedInstance().stripMetaDataOfFileAtPath(*path, pPreserveICC()->value()))
        ErrorMessageHelper::shared().addTagsCouldNotBeChangedError(*path, output);
}

void RemoveAllMetadataAction::addPreviewDataFor(const QString &path, QVariantMap &row)
{
    BaseAction::addPreviewDataFor(path, row);
    // Uses the same check as prepareWithInputContext(), so the preview and the run agree on which
    // formats are supported.
    row.insert(QStringLiteral("supported"), stripCanBeStripped(path) ? QStringLiteral("yes") : QStringLiteral("no"));
}

QWidget *RemoveAllMetadataAction::buildParameterView()
{
    const QFont font = SingleLineLabel::smallFont();
    // The names given to capture() are the only link between these views and the layout below, so
    // a renamed view must be renamed in both places.
    const BuildDirectiveList directives = makeBuildDirectives([&] {
        return BuildDirectiveBuilder::buildBlock(B::Wall([&] {
            return BuildDirectiveBuilder::buildBlock(
                B::MultilineText(localizable("Removes all EXIF, IPTC, XMP and other metadata — including camera, lens, "
                                             "date and GPS location information — from the selected files.",
                                             "RemoveAllMetadata: description"))
                    .style([font](QLabel *label) { wrapsToItsWidth(label)->setFont(font); })
                    .capture(V["helpTop"]),
                B::Checkbox(localizable("Preserve colour profile (ICC)", "RemoveAllMetadata: checkbox"), pPreserveICC())
                    .style([](CheckBoxBrick *box) {
                        box->setToolTip(localizable(
                            "Keeps the embedded ICC colour profile so that colours continue to display correctly.",
                            "RemoveAllMetadata: checkbox tooltip"));
                    })
                    .capture(V["cbPreserveICC"]),
                B::MultilineText(
                    localizable("The ICC profile describes how colours should be displayed and contains no camera, "
                                "location or personal data. Leave this on unless you specifically need to remove the "
                                "colour profile as well.",
                                "RemoveAllMetadata: help text"))
                    .style([font](QLabel *label) { wrapsToItsWidth(label)->setFont(font); })
                    .capture(V["helpICC"]));
        }).capture(V["container"]));
    });
    // The views form a vertical chain: only helpTop is tied to the top, and each later view hangs
    // below the one before it. A view put in between needs both of its neighbours' links adjusted.
    return buildParameterWall(
        directives,
        [this] {
            return LayoutDirectiveBuilder::buildBlock(Block(V["container"], [this] {
                return LayoutDirectiveBuilder::buildBlock(
                    V["helpTop"].top(20), V["helpTop"].left(89), V["helpTop"].right(-8),
                    V["cbPreserveICC"].below(V["helpTop"], 14), V["cbPreserveICC"].left(91),
                    V["helpICC"].below(V["cbPreserveICC"], 4), V["helpICC"].left(89), V["helpICC"].right(-8));
            }));
        },
        m_paramAssembly);
}

} // namespace varnelle
