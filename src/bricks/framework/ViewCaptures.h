#pragma once

// Names for views that build directives create, so that a layout recipe written next to the directives
// can refer to them before they exist. The name is resolved when the recipe is applied.

#include "bricks/framework/ViewResolver.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <memory>

namespace varnelle {

class ViewCaptureReference;

// A reference type: copies share one table. `V["title"]` reads a member by name.
class ViewCaptures {
public:
    ViewCaptures();

    // Stores the view under the key, replacing an earlier one.
    void captureView(QWidget *view, const QString &forKey);
    QWidget *getView(const QString &forKey) const;
    // A reference to this table under the member's name; nothing needs declaring first.
    ViewCaptureReference subscript(const QString &dynamicMember) const;
    ViewCaptureReference operator[](const QString &dynamicMember) const;

    QHash<QString, QPointer<QWidget>> capturedViews() const { return *m_views; }

private:
    std::shared_ptr<QHash<QString, QPointer<QWidget>>> m_views;
};

class ViewCaptureReference : public ViewResolver {
public:
    ViewCaptureReference(ViewCaptures captures, QString key);

    // The captured view; the anchor plays no part. Nothing captured: a warning in the system log and none.
    std::optional<LayoutItem> resolveItem(QWidget *relativeTo) const override;
    QString resolverDebugDescription() const override;
    LayoutDirectivePtr clone() const override;

    ViewCaptures captures;
    QString key;
};

} // namespace varnelle
