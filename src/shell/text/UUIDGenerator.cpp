/*
 * Makes random upper-case UUID text, with or without dashes, through one shared instance that is
 * created on first use and never destroyed.
 */
#include "shell/text/UUIDGenerator.h"

#include <QUuid>

namespace varnelle {

UUIDGenerator &UUIDGenerator::sharedInstance()
{
    static auto *instance = new UUIDGenerator;
    return *instance;
}

QString UUIDGenerator::createUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString UUIDGenerator::stringWithoutDashes()
{
    return createUUID().remove(QLatin1Char('-'));
}

} // namespace varnelle
