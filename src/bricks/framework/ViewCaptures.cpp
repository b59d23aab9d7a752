/*
 * Maps names to captured views and resolves them when a recipe asks. A reference holds a copy of
 * the captures object, which shares its table, so a reference made before the view exists finds it
 * once captured. The table does not keep views alive.
 */
#include "bricks/framework/ViewCaptures.h"

#include "platform/Log.h"

#include <QWidget>

namespace varnelle {

ViewCaptures::ViewCaptures() : m_views(std::make_shared<QHash<QString, QPointer<QWidget>>>()) {}

void ViewCaptures::captureView(QWidget *view, const QString &forKey)
{
    m_views->insert(forKey, view);
}

QWidget *ViewCaptures::getView(const QString &forKey) const
{
    // An unknown key and a view destroyed since its capture both give null, and the lookup adds no
    // entry.
    return m_views->value(forKey).data();
}

ViewCaptureReference ViewCaptures::subscript(const QString &dynamicMember) const
{
    return ViewCaptureReference(*this, dynamicMember);
}

ViewCaptureReference ViewCaptures::operator[](const QString &dynamicMember) const
{
    return subscript(dynamicMember);
}

ViewCaptureReference::ViewCaptureReference(ViewCaptures captures, QString key)
    : captures(std::move(captures)), key(std::move(key))
{
}

std::optional<LayoutItem> ViewCaptureReference::resolveItem(QWidget *) const
{
    // Looked up anew on each call, so a later capture under the same key takes effect. Failure is
    // only logged here; callers such as subjectItem turn it into a fatal stop.
    if (QWidget *view = captures.getView(key))
        return LayoutItem(view);
    systemLog(QStringLiteral("WARNING: ViewCaptureReference.resolveItem() for key '") + key
              + QStringLiteral("' returned NIL"));
    systemLog(QStringLiteral("This usually means:"));
    systemLog(QStringLiteral("  1. The view hasn't been captured yet (did you call .capture(V.") + key
              + QStringLiteral(")?)"));
    systemLog(QStringLiteral("  2. The layout recipe is being applied before .build() completes"));
    systemLog(QStringLiteral("  3. You're using a ViewCaptureReference before the directives that create it"));
    systemLog(QStringLiteral(
        "TIP: .capture() uses .buildAndLayout phase so captures happen during .build(), not .activate()"));
    return std::nullopt;
}

QString ViewCaptureReference::resolverDebugDescription() const
{
    return QStringLiteral("ViewCapture('") + key + QStringLiteral("')");
}

LayoutDirectivePtr ViewCaptureReference::clone() const
{
    return std::make_shared<ViewCaptureReference>(*this);
}

} // namespace varnelle
