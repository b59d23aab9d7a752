/*
 * Keeps a table from widgets to their tags and searches widget trees with it. Views are registered
 * first; a search then walks down from an anchor and matches tags by identity, leaving out the
 * anchor itself. The extract overloads build on the first-match search and stop the program when a
 * tag is missing, while the plain searches return null or an empty list.
 */
#include "bricks/framework/LayoutTag.h"

#include <QWidget>

namespace varnelle {

LayoutTag::LayoutTag(const QString &description) : m_description(std::make_shared<QString>(description)) {}

LayoutTagManager &LayoutTagManager::shared()
{
    // Never deleted, so the cleanup handlers that capture the manager stay valid for views
    // destroyed late in shutdown.
    static LayoutTagManager *instance = new LayoutTagManager;
    return *instance;
}

LayoutTagManager::LayoutTagManager() = default;
LayoutTagManager::~LayoutTagManager() = default;

void LayoutTagManager::registerView(QWidget *view, const LayoutTag &tag)
{
    auto it = m_tagsByView.find(view);
    if (it == m_tagsByView.end()) {
        m_tagsByView.insert(view, {tag});
        // Connected only when the entry is created, so a view with several tags has one handler.
        // Without the removal, a new widget at the same address would inherit the old tags.
        QObject::connect(view, &QObject::destroyed, [this, view]() { m_tagsByView.remove(view); });
    } else {
        it->append(tag);
    }
}

std::optional<QList<LayoutTag>> LayoutTagManager::layoutTags(const QWidget *view) const
{
    auto it = m_tagsByView.constFind(view);
    if (it == m_tagsByView.constEnd())
        return std::nullopt;
    return *it;
}

bool LayoutTagManager::carries(const QWidget *view, const LayoutTag &tag) const
{
    auto it = m_tagsByView.constFind(view);
    if (it == m_tagsByView.constEnd())
        return false;
    // Identity, not ==: two tags made separately with the description "title" are equal, yet a
    // view registered with one does not carry the other.
    for (const LayoutTag &candidate : *it)
        if (candidate.isSameTag(tag))
            return true;
    return false;
}

static QList<QWidget *> subviews(const QWidget *view)
{
    // Direct children only, in Qt's child order, which raising or lowering a widget changes.
    // Layouts and other non-widget children are skipped.
    QList<QWidget *> result;
    for (QObject *child : view->children())
        if (auto *widget = qobject_cast<QWidget *>(child))
            result.append(widget);
    return result;
}

QWidget *LayoutTagManager::firstViewWithTag(const QWidget *anchored, const LayoutTag &tag) const
{
    const QList<QWidget *> children = subviews(anchored);
    // All direct children are tested before any of them is entered. With children A and B, a
    // tagged B beats a tagged child of A. Deeper down, A's whole subtree is searched before B's,
    // so a match three levels down in A beats one two levels down in B.
    for (QWidget *child : children)
        if (carries(child, tag))
            return child;
    for (QWidget *child : children)
        if (QWidget *found = firstViewWithTag(child, tag))
            return found;
    return nullptr;
}

QList<QWidget *> LayoutTagManager::allWithTag(const QWidget *anchored, const LayoutTag &tag) const
{
    QList<QWidget *> result;
    const QList<QWidget *> children = subviews(anchored);
    for (QWidget *child : children) {
        auto it = m_tagsByView.constFind(child);
        if (it == m_tagsByView.constEnd())
            continue;
        // The loop does not stop at a match, so a view listed twice under the tag is appended
        // twice.
        for (const LayoutTag &candidate : *it)
            if (candidate.isSameTag(tag))
                result.append(child);
    }
    for (QWidget *child : children)
        result.append(allWithTag(child, tag));
    return result;
}

QWidget *LayoutTagManager::required(const QWidget *anchored, const LayoutTag &tag) const
{
    QWidget *view = shared().firstViewWithTag(anchored, tag);
    if (!view)
        qFatal("LayoutTagManager.extract: no view carries the tag %s", qUtf8Printable(tag.description()));
    return view;
}

std::tuple<QWidget *, QWidget *> LayoutTagManager::extract(const QWidget *anchored, const LayoutTag &tag1,
                                                           const LayoutTag &tag2) const
{
    // Tags are looked up in argument order, so the fatal message names the first one that is
    // missing.
    QWidget *first = required(anchored, tag1);
    QWidget *second = required(anchored, tag2);
    return {first, second};
}

std::tuple<QWidget *, QWidget *, QWidget *> LayoutTagManager::extract(const QWidget *anchored,
                                                                      const LayoutTag &tag1,
                                                                      const LayoutTag &tag2,
                                                                      const LayoutTag &tag3) const
{
    QWidget *first = required(anchored, tag1);
    QWidget *second = required(anchored, tag2);
    QWidget *third = required(anchored, tag3);
    return {first, second, third};
}

std::tuple<QWidget *, QWidget *, QWidget *, QWidget *> LayoutTagManager::extract(const QWidget *anchored,
                                                                                 const LayoutTag &tag1,
                                                                                 const LayoutTag &tag2,
                                                                                 const LayoutTag &tag3,
                                                                                 const LayoutTag &tag4) const
{
    QWidget *first = required(anchored, tag1);
    QWidget *second = required(anchored, tag2);
    QWidget *third = required(anchored, tag3);
    QWidget *fourth = required(anchored, tag4);
    return {first, second, third, fourth};
}

QWidget *taggedView(const QWidget *view, const LayoutTag &tag)
{
    return LayoutTagManager::shared().firstViewWithTag(view, tag);
}

} // namespace varnelle
