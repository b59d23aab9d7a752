#pragma once

class QIODevice;
class QString;

namespace varnelle {

class OVFileUtilities {
public:
    OVFileUtilities() = delete;

    // Writes the UTF-8 bytes of the text, up to the first zero byte, with no line break added.
    // False when the device refuses them.
    static bool writeString(const QString &text, QIODevice &fileHandle);
};

} // namespace varnelle
