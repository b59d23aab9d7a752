/*
 * Sorts a folder entry into trash, keep or ignore by a chain of tests in which the first match
 * decides, and sums the trashed counts of a tally. The chain runs from exact names to general
 * rules, so moving a test changes which kind an entry is counted under. shouldTraverse takes the
 * decision made by classify to tell whether to go into a folder.
 */
#include "actions/declarative/InvisibleItemClassifier.h"

namespace varnelle {

std::int64_t RemoveInvisiblesTally::totalTrashed() const
{
    std::int64_t total = 0;
    // Iterating a QHash yields its values, here the counts; an empty tally gives 0.
    for (const std::int64_t count : trashed)
        total += count;
    return total;
}

namespace InvisibleItemClassifier {

const QSet<QString> &devItemNames()
{
    static const QSet<QString> names = {
        QStringLiteral(".git"),       QStringLiteral(".svn"),           QStringLiteral(".hg"),
        QStringLiteral(".bzr"),       QStringLiteral(".ssh"),           QStringLiteral(".gitignore"),
        QStringLiteral(".gitattributes"), QStringLiteral(".gitmodules"), QStringLiteral(".gitkeep"),
        QStringLiteral(".htaccess"),  QStringLiteral(".htpasswd"),      QStringLiteral(".env"),
        QStringLiteral(".editorconfig"), QStringLiteral(".npmrc"),      QStringLiteral(".yarnrc"),
        QStringLiteral(".nvmrc"),
    };
    return names;
}

const QStringList &devItemPrefixes()
{
    static const QStringList prefixes = {QStringLiteral(".env.")};
    return prefixes;
}

bool isDevItem(const QString &name)
{
    if (devItemNames().contains(name))
        return true;
    for (const QString &prefix : devItemPrefixes())
        if (name.startsWith(prefix))
            return true;
    return false;
}

InvisibleItemDecision classify(const QString &name, bool isDirectory, bool isHidden,
                               const RemoveInvisiblesOptions &options)
{
    using D = InvisibleItemDecision;
    using K = InvisibleItemKind;
    if (name == dsStoreName)
        return options.dsStore ? D::trash(K::dsStore) : D::keep(K::dsStore);
    if (name == localizedName)
        return options.localized ? D::trash(K::localized) : D::keep(K::localized);
    // Must precede the general dot test, or these files would count as otherDotFile. Either option
    // is enough: with otherUnix alone, "._photo.jpg" is still trashed as appleDouble. A folder
    // with such a name falls through to the dot rule.
    if (name.startsWith(appleDoublePrefix) && !isDirectory)
        return options.appleDouble || options.otherUnix ? D::trash(K::appleDouble) : D::keep(K::appleDouble);
    if (name.startsWith(QLatin1Char('.'))) {
        // With this option off, ".git" is kept as otherDotFile, so devItemsKept counts only items
        // that keepDevItems spared.
        if (!options.otherUnix)
            return D::keep(K::otherDotFile);
        // ".env.local" matches the prefix ".env." and is kept, while ".environment" does not and
        // is trashed.
        if (options.keepDevItems && isDevItem(name))
            return D::keep(K::devItem);
        return D::trash(K::otherDotFile);
    }
    // Dot names are settled above without the flag; the remaining names, the icon's included,
    // count as invisible only with it.
    if (!isHidden)
        return D::ignore();
    if (name == iconName)
        return options.icon ? D::trash(K::icon) : D::keep(K::icon);
    return options.otherHidden ? D::trash(K::otherHidden) : D::keep(K::otherHidden);
}

bool shouldTraverse(const InvisibleItemDecision &decision, bool isDirectory)
{
    return decision.outcome == InvisibleItemDecision::Outcome::keep && isDirectory;
}

} // namespace InvisibleItemClassifier

} // namespace varnelle
