/*
 * Clears the records of where an item was downloaded from and shows in the preview which text
 * would go. Prepare, preview and execution all depend on how the item was reached: a link inside a
 * listed folder is turned away, a listed link is followed, and anything else is handled directly.
 * The node in the context settles this, and a context without a node counts as listed. A failed
 * removal fills the output with a title, a message and the path, while a successful one leaves it
 * untouched.
 */
#include "actions/declarative/RemoveWhereFromAction.h"

#include "actions/declarative/DeclarativeLocalizable.h"
#include "actions/declarative/ParameterStoreAction.h"
#include "actions/declarative/ParameterWallAssembly.h"
#include "bricks/walls/BricksFactory.h"
#include "bricks/walls/Wall.h"
#include "core/actions/ErrorMessageHelper.h"
#include "core/model/Node.h"
#include "core/preview/PreviewData.h"
#include "metadata/store/MetadataStorage.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/WhereFroms.h"
#include "platform/layout/ConstraintLayout.h"
#include "shell/controls/ControlFactories.h"
#include "bricks/controls/Labels.h"

#include <QFileInfo>
#include <QLabel>
#include <QSet>

namespace varnelle {

namespace {

// The first key names the preview entry, the second is the one the node's value is looked up by.
// They differ in the case of one letter, so they cannot be swapped.
constexpr const char *whereFromsRowKey = "whereFroms";
constexpr const char *whereFromsStoreKey = "wherefroms";

// A symbolic link carries no records of its own. One the user listed is followed to the item it leads to;
// one met inside a listed folder is not, since it may lead anywhere outside what the user chose.
enum class LinkRole { notALink, listed, insideAFolder };

// Tells a link from other items by the status of the path, then uses the node to tell a listed
// link from one found while searching a folder.
LinkRole linkRole(const QString &path, const NodePtr &node)
{
    const std::optional<FileStatus> status = FileAttributes::readStatus(path);
    // A status that cannot be read counts as "not a link", so prepare does not hold back a
    // vanished item and the removal gets to report it.
    if (!status || status->fileType != FileKind::symbolicLink)
        return LinkRole::notALink;
    // The || binds tighter than the ?:, so this reads "(no node or root node) ? listed :
    // insideAFolder". Without a node nothing shows that the item lies in a folder.
    return !node || node->isRoot() ? LinkRole::listed : LinkRole::insideAFolder;
}

NodePtr nodeOf(const QVariantMap &context)
{
    const QVariant nodeValue = context.value(QString::fromLatin1(contextkeys::node));
    // An absent entry gives an invalid QVariant, which does not convert, so callers get a null
    // pointer and have to test for it.
    return nodeValue.canConvert<NodePtr>() ? nodeValue.value<NodePtr>() : NodePtr();
}

} // namespace

RemoveWhereFromAction::~RemoveWhereFromAction()
{
    // The QPointer turns null when the wall has already been destroyed elsewhere, which rules out
    // a second deletion. deleteLater() leaves the deletion to the event loop, so an event handler
    // of the wall that is still running can finish.
    if (m_parameterWall)
        m_parameterWall->deleteLater();
}

QString RemoveWhereFromAction::actionName() const
{
    return QStringLiteral("remove wherefroms");
}

QVariantMap RemoveWhereFromAction::defaultParameters() const
{
    return QVariantMap{{QString::fromLatin1(activeKey), true}};
}

void RemoveWhereFromAction::setParameterList(const QVariantMap &parameters)
{
    // Gathers the keys of both the old and the new dictionary, because a key that disappears has
    // changed too. With "active" and "x" before and only "active" after, both are announced. The
    // set announces a key found on both sides once.
    QSet<QString> touched;
    const QVariantMap before = parameterList();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        touched.insert(it.key());
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        touched.insert(it.key());
    // The replacement comes before the announcements, so that an observer reading a value in
    // response gets the new one.
    replaceParameters(parameters);
    for (const QString &key : touched)
        didChangeValueForKey(key);
}

QString RemoveWhereFromAction::prepareWithInputContext(const QVariantMap &input)
{
    const std::optional<QString> inputPath = ParameterStoreAction::textInputPath(input);
    // Without a path there is nothing to classify, and the decision is left to the base class.
    if (inputPath && linkRole(*inputPath, nodeOf(input)) == LinkRole::insideAFolder)
        return QString::fromLatin1(ErrorMessageHelper::DO_NOT_ASK_BECAUSE_IT_DOES_NOT_APPLY);
    return BaseAction::prepareWithInputContext(input);
}

void RemoveWhereFromAction::addPreviewDataFor(const QString &, QVariantMap &row, QVariantMap &context)
{
    // The row is filled from the node alone, since the path argument is unused. Without a node the
    // row gets no entry.
    const NodePtr node = nodeOf(context);
    if (!node)
        return;
    const QString key = QString::fromLatin1(whereFromsRowKey);
    switch (linkRole(node->absolutePathRef(), node)) {
    case LinkRole::insideAFolder:
        PreviewData::utilityAddNotApplicable(key, row);
        return;
    case LinkRole::listed: {
        // What Apply removes: the records of the item the link leads to, read now.
        const QStringList records = whereFroms(node->absolutePathRef(), nullptr, true);
        // Several records become one line: "a" and "b" show as "a, b".
        row.insert(key, records.isEmpty() ? QString::fromLatin1(noValueText) : records.join(QStringLiteral(", ")));
        return;
    }
    case LinkRole::notALink:
        break;
    }
    // For an ordinary item the text comes from the node's value instead of a direct read of the
    // records as for a listed link.
    const std::optional<QString> text = node->getWrappedValueSync(QString::fromLatin1(whereFromsStoreKey)).string();
    row.insert(key, text ? *text : QString::fromLatin1(noValueText));
}

void RemoveWhereFromAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    const std::optional<QString> inputPath = ParameterStoreAction::textInputPath(input);
    const NodePtr node = nodeOf(input);
    // Of the links, only one the user listed gets here (see prepare): it is followed.
    const bool listed = !node || node->isRoot();
    QString problem;
    // The order of the test matters: the path is dereferenced only when there is one. A missing
    // path and a successful removal both end here, with no error entries.
    if (!inputPath || removeWhereFroms(*inputPath, &problem, listed))
        return;
    const QString &path = *inputPath;
    const QFileInfo info(path);
    // The two-argument arg() fills both places in one pass, so a file name that itself contains
    // "%2" is not replaced a second time.
    output.insert(QString::fromLatin1(outputkeys::errorTitle),
                  localizable("Could not remove the WhereFroms of file '%1' at '%2'.", "RemoveWhereFroms: error title")
                      .arg(info.fileName(), info.path()));
    output.insert(QString::fromLatin1(outputkeys::errorMessage), problem);
    output.insert(QString::fromLatin1(outputkeys::errorPath), path);
}

QWidget *RemoveWhereFromAction::parameterView()
{
    // Built on first request and reused afterwards. If the wall has been destroyed in the
    // meantime, the QPointer is null and a new one is built.
    if (!m_parameterWall)
        m_parameterWall = createParameterWall();
    return m_parameterWall;
}

Wall *RemoveWhereFromAction::createParameterWall()
{
    using D = SmartLayoutDirectionsType;
    Wall *wall = newRootWall();
    applyConstraints(wall, [](LayoutConstraintMaker &maker) { maker.minHeight(30); });
    BricksFactory &factory = wall->factory();
    const char *comment = "multi-line description label";
    QLabel *description = factory.label(
        localizable("The WhereFroms field is an extended file attribute that is set by some program to show where an "
                    "item was downloaded from. This is probably information that you want to remove from "
                    "deliverables before sending them to a client.",
                    comment),
        [](LayoutConstraintMaker &maker) {
            // The right inset is negative because it is an offset from the container's right edge:
            // -21 ends the label 21 units inside it.
            maker.container().pin(D::left, leftInset).pin(D::right, rightInset).pin(D::top, topInset);
        });
    small(wrapsToItsWidth(description));
    QLabel *note = factory.label(
        localizable("PLEASE NOTE: Spotlight takes a while to re-index these fields and you may have to refresh the "
                    "preview after a few seconds to verify that the wherefroms have been correctly removed.",
                    comment),
        [](LayoutConstraintMaker &maker) {
            // The note takes its left and right edges from the label made just before it, so the
            // description has to be created first.
            maker.previous().pin(D::left, 0).pin(D::right, 0).place(D::below);
        });
    small(wrapsToItsWidth(note));
    keepContentAboveBottom(wall);
    return wall;
}

} // namespace varnelle
