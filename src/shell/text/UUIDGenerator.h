#pragma once

#include <QString>

namespace varnelle {

// Random identifiers in their canonical text form.
class UUIDGenerator {
public:
    static UUIDGenerator &sharedInstance();
    virtual ~UUIDGenerator() = default;

    // 36 characters: upper-case hexadecimal digits in groups 8-4-4-4-12 joined by "-".
    virtual QString createUUID();
    // A new identifier without its dashes (32 characters).
    virtual QString stringWithoutDashes();
};

} // namespace varnelle
