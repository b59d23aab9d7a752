#pragma once

#include "actions/classic/ActionSupport.h"
#include "core/actions/BaseAction.h"

#include <QPointer>
#include <QWidget>

namespace varnelle {

class DeleteTagMultiLineView;

// What both tag removal actions share: they apply only to formats whose tags can be written, ask for the
// data-loss warning before a run and show per item whether its format is supported.
class TagRemovalAction : public BaseAction {
    Q_OBJECT
public:
    bool shouldShowDataLossWarning() override { return true; }
    QString confirmedCompatibleToolTipText() override;
    QString confirmedIncompatibleToolTipText() override;
    QString prepareWithInputContext(const QVariantMap &input) override;
    // Each execution rewrites one file and needs nothing of prepare: the run hands it to the writers.
    void batchWillStart() override;
    std::function<void(QVariantMap &)> detachedExecution(const QVariantMap &input) override;
    using BaseAction::addPreviewDataFor;
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;
};

// "delete tag": deletes the listed embedded tags from every file whose format takes tag changes. The list
// lives in `tagsAndValues` (one {tag: ""} map per row); only tags of the tag library are ever handed to
// the writer.
class RemoveTagAction : public TagRemovalAction {
    Q_OBJECT
public:
    static constexpr const char *tagsAndValuesKey = "tagsAndValues";

    QString actionName() const override;
    // A fresh dictionary: [{"OwnerName": ""}].
    QVariantMap defaultParameters() const override;
    bool usesFlexibleView() override { return true; }

    // Loads the stored rows into the editor (one "OwnerName" row when there are none).
    void activate(QObject *sender) override;
    // Once activated, copies the editor's rows into `tagsAndValues`.
    void validateNow() override;
    bool actionWasActivated() const { return m_actionWasActivated; }

    // The tag names of the stored rows, in order.
    QStringList storedTags() const;

    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    QWidget *parameterView() override;
    DeleteTagMultiLineView *multiLineView();

private:
    OwnedParameterView m_view;
    QPointer<DeleteTagMultiLineView> m_multiLineView;
    bool m_actionWasActivated = false;
};

// "remove gps data": removes the GPS data (gps on) and the IPTC location fields (iptc on).
class RemoveGPSDataAction : public TagRemovalAction {
    Q_OBJECT
public:
    static constexpr const char *gpsKey = "gps";
    static constexpr const char *iptcKey = "iptc";

    QString actionName() const override;
    QVariantMap defaultParameters() const override;

    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    QWidget *parameterView() override;

private:
    OwnedParameterView m_view;
};

} // namespace varnelle
