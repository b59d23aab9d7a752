/*
 * Looks for the counterpart of an item in another folder tree by joining ever shorter tails of its
 * path to the root and asking whether the result exists. A folder is matched by its whole tail; a
 * file first gets a parent folder this way and is then looked for in it by name or by a list of
 * extensions. The settings are checked before the path, so an empty root or an empty extension
 * list finds nothing. A separate function reads one timestamp of a path through the timestamp
 * table.
 */
#include "actions/advanced/SourceHierarchyMatcher.h"

#include "actions/advanced/TimestampDefinitions.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/PathChecks.h"
#include "shell/text/StringUtilities.h"

#include <cstdio>

namespace varnelle {

namespace {

void trace(const char *what, const QString &path)
{
    const QByteArray line = QByteArray(what) + path.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
}

// c[from] to c[to], each followed by "/".
QString relativePath(const QStringList &components, qsizetype from, qsizetype to)
{
    QString path;
    for (qsizetype i = from; i <= to; ++i)
        path += components[i] + QLatin1Char('/');
    return path;
}

// A dot in first place does not count as the start of an extension: ".profile" stays whole, while
// "a.tar.gz" becomes "a.tar".
QString withoutExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

} // namespace

std::optional<QString> SourceHierarchySearch::findMatchingFile(const QString &destinationPath) const
{
    QStringList tried;
    if (extensionMode == DateTakenFromExtensionMode::differentExtension) {
        for (QString piece : transformCommaSeparatedValuesIntoStringArray(extensions)) {
            if (piece.startsWith(QLatin1Char('.')))
                piece.remove(0, 1);
            // Prepending turns the order round: "jpg,png" is tried as png, then jpg.
            if (!piece.isEmpty())
                tried.prepend(piece);
        }
        if (tried.isEmpty())
            return std::nullopt;
    }
    if (root.isEmpty())
        return std::nullopt;
    QString top = root;
    while (top.size() > 1 && top.endsWith(QLatin1Char('/')))
        top.chop(1);
    // Paths are joined by plain concatenation, so the prefix must end in exactly one slash; "/"
    // already does.
    const QString prefix = top == QLatin1String("/") ? top : top + QLatin1Char('/');

    const QStringList c = destinationPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype n = c.size();
    if (n == 0)
        return std::nullopt;

    if (FileAttributes::isDirectory(destinationPath)) {
        trace("looking for folder: ", destinationPath);
        for (qsizetype i = 0; i < n; ++i) {
            const QString relative = relativePath(c, i, n - 1);
            trace("...constructed relative path: ", relative);
            const QString candidate = prefix + relative;
            trace("...folder name check: ", candidate);
            if (itemExists(candidate))
                return candidate;
        }
        return std::nullopt;
    }

    trace("looking for parent folder of file: ", destinationPath);
    QString folder;
    // With the root "/r" and the file "/a/b/p.jpg", this checks "/r/a/b/" and then "/r/b/"; the
    // first that exists is kept, even if the file is not in it.
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const QString relative = relativePath(c, i, n - 2);
        trace("...constructed relative path for parent folder: ", relative);
        const QString candidate = prefix + relative;
        trace("...parent folder name to check: ", candidate);
        if (itemExists(candidate)) {
            folder = candidate;
            break;
        }
    }
    if (folder.isEmpty())
        folder = prefix;
    trace("looking for file in parent folder: ", folder);

    const QString name = c[n - 1];
    QStringList candidates;
    if (extensionMode == DateTakenFromExtensionMode::sameExtension)
        candidates.append(folder + name);
    else
        for (const QString &extension : tried)
            candidates.append(folder + withoutExtension(name) + QLatin1Char('.') + extension);
    for (const QString &candidate : candidates) {
        if (itemExists(candidate)) {
            trace("--> found: ", candidate);
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<Date> date(TimestampLiftingMode mode, const QString &path)
{
    // The same readers as the item's own timestamps.
    static const TimestampDefinitions definitions = makeTimestampDefinitions();
    // The context gets no index look-up, so kinds read through it give no date here.
    TimestampReadContext context;
    context.path = path;
    return presentDate(definitions.at(timestampKind(mode)).read(context));
}

} // namespace varnelle
