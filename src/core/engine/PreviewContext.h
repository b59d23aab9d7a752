#pragma once

#include "core/model/Node.h"

#include <QVariantMap>

namespace varnelle {

class CustomFileManager;

// Typed access to the values of a preview context that are objects.
namespace previewcontext {
NodePtr node(const QVariantMap &context);
CustomFileManager *fileManager(const QVariantMap &context);
// Fills a context map, reused from item to item, with the six entries of one item's preview context
// (counter = items before this one): exactly those six afterwards, whatever the last item's action
// added, removed or changed.
void reset(QVariantMap &context, const NodePtr &node, qint64 counter);
} // namespace previewcontext

} // namespace varnelle
