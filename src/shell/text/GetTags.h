#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace varnelle {

// MP3 tags are not read: there is never a tag dictionary.
std::optional<QVariantMap> GetTags(const QString &path);

} // namespace varnelle
