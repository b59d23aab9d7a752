#pragma once

// Named markers that build directives attach to the views they build, so that code and layout recipes
// find a view by its tag instead of holding it.

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <tuple>

class QWidget;

namespace varnelle {

// A reference type: copies are the same tag. Equal, hashed and ordered by description; the view searches
// compare identity (two tags with one description are still two tags there).
class LayoutTag {
public:
    explicit LayoutTag(const QString &description);

    QString description() const { return *m_description; }
    void setDescription(const QString &description) { *m_description = description; }
    bool isSameTag(const LayoutTag &other) const { return m_description == other.m_description; }

    bool operator==(const LayoutTag &other) const { return description() == other.description(); }
    bool operator!=(const LayoutTag &other) const { return !(*this == other); }
    bool operator<(const LayoutTag &other) const { return description() < other.description(); }
    bool operator<=(const LayoutTag &other) const { return !(other < *this); }
    bool operator>(const LayoutTag &other) const { return other < *this; }
    bool operator>=(const LayoutTag &other) const { return !(*this < other); }

private:
    std::shared_ptr<QString> m_description;
};

inline size_t qHash(const LayoutTag &tag, size_t seed = 0) { return qHash(tag.description(), seed); }

// The process-wide table from views to their tags. Views are not kept alive by it: a view that goes away
// leaves the table with its tags. Main thread only.
class LayoutTagManager {
public:
    static LayoutTagManager &shared();
    virtual ~LayoutTagManager();

    // Appends the tag to the view's list (the same tag may be listed more than once).
    virtual void registerView(QWidget *view, const LayoutTag &tag);
    // The view's tags in registration order; absent when the view was never registered.
    virtual std::optional<QList<LayoutTag>> layoutTags(const QWidget *view) const;
    // Every view below the anchor that carries this very tag, children before grandchildren of each child.
    virtual QList<QWidget *> allWithTag(const QWidget *anchored, const LayoutTag &tag) const;
    virtual std::tuple<QWidget *, QWidget *> extract(const QWidget *anchored, const LayoutTag &tag1,
                                                     const LayoutTag &tag2) const;
    virtual std::tuple<QWidget *, QWidget *, QWidget *> extract(const QWidget *anchored, const LayoutTag &tag1,
                                                                const LayoutTag &tag2, const LayoutTag &tag3) const;
    virtual std::tuple<QWidget *, QWidget *, QWidget *, QWidget *> extract(const QWidget *anchored,
                                                                           const LayoutTag &tag1,
                                                                           const LayoutTag &tag2,
                                                                           const LayoutTag &tag3,
                                                                           const LayoutTag &tag4) const;
    // The first view below the anchor (never the anchor) that carries this very tag.
    virtual QWidget *firstViewWithTag(const QWidget *anchored, const LayoutTag &tag) const;

protected:
    LayoutTagManager();

private:
    bool carries(const QWidget *view, const LayoutTag &tag) const;
    QWidget *required(const QWidget *anchored, const LayoutTag &tag) const;

    QHash<const QWidget *, QList<LayoutTag>> m_tagsByView;
};

// The first view below `view` carrying the tag: LayoutTagManager::shared().firstViewWithTag.
QWidget *taggedView(const QWidget *view, const LayoutTag &tag);

} // namespace varnelle
