#pragma once

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnelle {

// The embedded-metadata tags the tag editors offer, their friendlier names and an example value for each.
class TagLibrary {
public:
    static TagLibrary &sharedInstance();

    TagLibrary();

    // Tag names sorted by character codes ("ISO" before "ImageDescription").
    const QStringList &tagList() const { return m_tagList; }
    void setTagList(QStringList list) { m_tagList = std::move(list); }
    const QMap<QString, QString> &displayNameForTagName() const { return m_displayNameForTagName; }
    void setDisplayNameForTagName(QMap<QString, QString> map) { m_displayNameForTagName = std::move(map); }
    const QMap<QString, QString> &placeholderForTagName() const { return m_placeholderForTagName; }
    void setPlaceholderForTagName(QMap<QString, QString> map) { m_placeholderForTagName = std::move(map); }

    // Whether the name is one of tagList(), exactly. A tag name from stored settings is checked with this
    // before it reaches a writer script, so no option, wildcard or "all" can widen a change.
    bool isListedTag(const QString &tagName) const { return m_tagList.contains(tagName); }

    static const QSet<QString> &locationTagNames();
    // Exact, case-sensitive.
    static bool isLocationTag(const QString &tagName);

    // The tag whose display name is exactly the text; the text unchanged when there is none.
    QString tagName(const QString &displayName) const;
    // The display name of the tag; the tag name unchanged when it has none.
    QString displayName(const QString &tagName) const;
    // The example value shown in an empty value field; an empty optional for a tag outside the map.
    std::optional<QString> placeholder(const QString &tagName) const;

private:
    QStringList m_tagList;
    QMap<QString, QString> m_displayNameForTagName;
    QMap<QString, QString> m_placeholderForTagName;
};

} // namespace varnelle
