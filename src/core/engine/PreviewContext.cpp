#include "core/engine/PreviewContext.h"

#include "core/actions/ActionContract.h"
#include "metadata/attributes/CustomFileManager.h"

Q_DECLARE_METATYPE(varnelle::CustomFileManager *)

namespace varnelle::previewcontext {

NodePtr node(const QVariantMap &context)
{
    return context.value(QString::fromLatin1(contextkeys::node)).value<NodePtr>();
}

CustomFileManager *fileManager(const QVariantMap &context)
{
    return context.value(QString::fromLatin1(contextkeys::fileManager)).value<CustomFileManager *>();
}

QVariantMap make(const NodePtr &item, qint64 counter)
{
    // Made once per item of every pass: the keys are shared texts, not new ones each time.
    static const QString inputPathKey = QString::fromLatin1(contextkeys::inputPath);
    static const QString fileManagerKey = QString::fromLatin1(contextkeys::fileManager);
    static const QString rootKey = QString::fromLatin1(contextkeys::root);
    static const QString nameKey = QString::fromLatin1(contextkeys::name);
    static const QString counterKey = QString::fromLatin1(contextkeys::counter);
    static const QString nodeKey = QString::fromLatin1(contextkeys::node);
    QString name = item->fileName();
    if (name.contains(QLatin1Char(':')))
        name.replace(QLatin1Char(':'), QLatin1Char('/'));
    QVariantMap context;
    context.insert(inputPathKey, item->absolutePathRef());
    context.insert(fileManagerKey, QVariant::fromValue(&CustomFileManager::instance()));
    context.insert(rootKey, item->isRoot());
    context.insert(nameKey, name);
    context.insert(counterKey, counter);
    context.insert(nodeKey, QVariant::fromValue(item));
    return context;
}

} // namespace varnelle::previewcontext
