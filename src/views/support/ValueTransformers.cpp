/*
 * Keeps one list of named conversions from model values to what controls show.
 * registerValueTransformers() fills it, and lookups scan it by name, so nothing is found before
 * registration. The emptiness tests treat a value that is no collection as empty, where the tests
 * for one or several items answer an invalid QVariant.
 */
#include "views/support/ValueTransformers.h"

#include "metadata/attributes/CustomFileManager.h"
#include "platform/Date.h"

#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QImage>

#include <limits>
#include <mutex>
#include <set>
#include <vector>

namespace varnelle {

namespace {

// A collection's element count, or nothing when the value is no collection.
std::optional<qsizetype> countOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // The type must match exactly: the QList<qint64> that intToIndexSet makes gives no count,
    // though it holds an element.
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return value.toList().size();
    return std::nullopt;
}

QVariant boolOrNothing(std::optional<qsizetype> count, const std::function<bool(qsizetype)> &test)
{
    // An absent count stays an invalid QVariant, distinct from false: for n > 1 a list of one
    // gives false, a plain string gives nothing.
    return count ? QVariant(test(*count)) : QVariant();
}

QVariant fileIconValue(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return {};
    static QFileIconProvider provider;
    // pixmap() may give a smaller picture than asked for, so scaled() brings it to 128 by 128,
    // without regard to the aspect ratio.
    return QVariant::fromValue(provider.icon(QFileInfo(value.toString())).pixmap(128, 128).toImage().scaled(128, 128));
}

QVariant dateForPreview(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return CustomFileManager::instance().formatDateForPreview(Date::fromQDateTime(value.toDateTime()));
    return {};
}

QVariant creatorCodePreview(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return {};
    const QString code = value.toString();
    return code == QLatin1String("<none>") ? QCoreApplication::translate("App", "<none>") : code;
}

// Index sets are sorted lists of indexes.
QVariant intToIndexSet(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    // The number is cut to 32 bits before it is widened again, so 4294967297 gives index 1.
    return QVariant::fromValue(QList<qint64>{qint64(qint32(value.toLongLong()))});
}

QVariant indexSetToInt(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const auto indexes = value.value<QList<qint64>>();
    // The set drops duplicates: {3, 3} gives 3, while an empty list and {3, 5} name no single
    // index and give the largest qint64.
    const std::set<qint64> distinct(indexes.begin(), indexes.end());
    if (distinct.size() == 1)
        return *distinct.begin();
    return std::numeric_limits<qint64>::max();
}

std::vector<ValueTransformer> &transformerRegistry()
{
    static std::vector<ValueTransformer> transformers;
    return transformers;
}

} // namespace

void registerValueTransformers()
{
    static std::once_flag once;
    // A second run would add each name again. Lookups take no lock, so registration must be
    // finished before another thread looks a name up.
    std::call_once(once, [] {
        auto &r = transformerRegistry();
        r.push_back({QStringLiteral("FileIconTransformer"), fileIconValue, {}});
        r.push_back({QStringLiteral("MoreThanOneObjectInTableTransformer"),
                     [](const QVariant &v) { return boolOrNothing(countOf(v), [](qsizetype n) { return n > 1; }); }, {}});
        r.push_back({QStringLiteral("ExactlyOneItemTransformer"),
                     [](const QVariant &v) { return boolOrNothing(countOf(v), [](qsizetype n) { return n == 1; }); }, {}});
        r.push_back({QStringLiteral("IntToIndexSetTransformer"), intToIndexSet, indexSetToInt});
        r.push_back({QStringLiteral("ArrayIsEmptyTransformer"),
                     [](const QVariant &v) { return QVariant(countOf(v).value_or(0) == 0); }, {}});
        r.push_back({QStringLiteral("ArrayIsNotEmptyTransformer"),
                     [](const QVariant &v) { return QVariant(countOf(v).value_or(0) > 0); }, {}});
        r.push_back({QStringLiteral("DateForPreviewTransformer"), dateForPreview, {}});
        r.push_back({QStringLiteral("CreatorCodePreviewTransformer"), creatorCodePreview, {}});
    });
}

const ValueTransformer *valueTransformerForName(const QString &name)
{
    // The answer points into the vector, so adding a transformer later could move the elements and
    // leave earlier pointers dangling.
    for (const ValueTransformer &transformer : transformerRegistry())
        if (transformer.name == name)
            return &transformer;
    return nullptr;
}

QStringList registeredValueTransformerNames()
{
    QStringList names;
    for (const ValueTransformer &transformer : transformerRegistry())
        names << transformer.name;
    return names;
}

} // namespace varnelle
