/*
 * Answers nullopt for every path, without looking at the path.
 */
#include "shell/text/GetTags.h"

namespace varnelle {

std::optional<QVariantMap> GetTags(const QString &)
{
    return std::nullopt;
}

} // namespace varnelle
