#pragma once

#include "actions/classic/ActionSupport.h"
#include "core/actions/BaseAction.h"
#include "platform/Date.h"

#include <QPointer>
#include <QWidget>

namespace varnelle {

// "remove creation date": sets the creation date to 1904-01-01 00:00:00 UTC, the zero of Mac dates that
// the Mac attributes store as "not set" and the preview shows as empty. No parameters, no checks.
class RemoveCreationDateAction : public BaseAction {
    Q_OBJECT
public:

    // 1904-01-01 00:00:00 UTC, whatever the user's time zone.
    static Date removedDate();

    QString actionName() const override;
    virtual bool shouldRemoveModificationDate() const;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    using BaseAction::addPreviewDataFor;
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;
    QWidget *parameterView() override;

private:
    OwnedParameterView m_view;
};

// "remove creation and modification date": both dates become that same instant.
class RemoveCreationDateAndModificationDateAction : public RemoveCreationDateAction {
    Q_OBJECT
public:
    QString actionName() const override;
    bool shouldRemoveModificationDate() const override;
};

} // namespace varnelle
