/*
 * Turns an errno value into text, decoding it from the locale's encoding.
 */
#include "platform/Errors.h"

#include <cstring>

namespace varnelle {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace varnelle
