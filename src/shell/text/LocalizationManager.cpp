#include "shell/text/LocalizationManager.h"

#include <QLocale>

namespace varnelle {

namespace {
// The first of "en" and "de" that the preferences favour; "en" when they name neither.
QString preferredLocalization(const QStringList &preferredLanguages)
{
    for (const QString &language : preferredLanguages) {
        const QString base = language.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
        if (base == QLatin1String("en") || base == QLatin1String("de"))
            return base;
    }
    return QStringLiteral("en");
}
} // namespace

LocalizationManager::LocalizationManager() : LocalizationManager(QLocale::system().uiLanguages()) {}

LocalizationManager::LocalizationManager(const QStringList &preferredLanguages)
{
    m_german = preferredLocalization(preferredLanguages) == QLatin1String("de");
    m_english = !m_german;
}

} // namespace varnelle
