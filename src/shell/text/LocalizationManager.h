#pragma once

#include <QStringList>

namespace varnelle {

// Chooses between German and English by the user's language preferences.
class LocalizationManager {
public:
    // Reads the system's preferred languages.
    LocalizationManager();
    // Decides from the given languages, most preferred first ("de-CH", "en_US", "fr", ...).
    explicit LocalizationManager(const QStringList &preferredLanguages);

    bool useGerman() const { return m_german; }

private:
    bool m_german = false;
    bool m_english = true;
};

} // namespace varnelle
