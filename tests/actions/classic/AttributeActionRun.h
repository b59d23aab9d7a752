#pragma once

// What the attribute action tests share: a small file to work on, and one item run as the processing loop
// runs it (prepare must answer "proceed", then execute).

#include <QString>
#include <QVariantMap>

namespace varnelle {
class BaseAction;
namespace test {
class TempDir;

// A file named `name` in `dir` holding a few bytes; its path.
QString makeSmallFile(const TempDir &dir, const QString &name);
// The output context of one item.
QVariantMap runItem(BaseAction &action, const QString &path);

} // namespace test
} // namespace varnelle
