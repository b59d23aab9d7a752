#pragma once

#include "core/actions/BaseAction.h"

#include <QPointer>
#include <QWidget>

namespace varnelle {

class DeleteTagMultiLineView;

// "delete tag": deletes the listed embedded tags from every file whose format takes tag changes. The list
// lives in `tagsAndValues` (one {tag: ""} map per row); only tags of the tag library are ever handed to
// the writer.
class RemoveTagAction : public BaseAction {
    Q_OBJECT
public:
    static constexpr const char *tagsAndValuesKey = "tagsAndValues";

    ~RemoveTagAction() override;
    QString actionName() const override;
    // A fresh dictionary: [{"OwnerName": ""}].
    QVariantMap defaultParameters() const override;
    bool shouldShowDataLossWarning() override { return true; }
    bool usesFlexibleView() override { return true; }
    QString confirmedCompatibleToolTipText() override;
    QString confirmedIncompatibleToolTipText() override;

    // Loads the stored rows into the editor (one "OwnerName" row when there are none).
    void activate(QObject *sender) override;
    // Once activated, copies the editor's rows into `tagsAndValues`.
    void validateNow() override;
    bool actionWasActivated() const { return m_actionWasActivated; }

    // The tag names of the stored rows, in order.
    QStringList storedTags() const;

    QString prepareWithInputContext(const QVariantMap &input) override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    using BaseAction::addPreviewDataFor;
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;
    QWidget *parameterView() override;
    DeleteTagMultiLineView *multiLineView();

private:
    QPointer<QWidget> m_view;
    QPointer<DeleteTagMultiLineView> m_multiLineView;
    bool m_actionWasActivated = false;
};

// "remove gps data": removes the GPS data (gps on) and the IPTC location fields (iptc on).
class RemoveGPSDataAction : public BaseAction {
    Q_OBJECT
public:
    static constexpr const char *gpsKey = "gps";
    static constexpr const char *iptcKey = "iptc";

    ~RemoveGPSDataAction() override;
    QString actionName() const override;
    QVariantMap defaultParameters() const override;
    bool shouldShowDataLossWarning() override { return true; }
    QString confirmedCompatibleToolTipText() override;
    QString confirmedIncompatibleToolTipText() override;

    QString prepareWithInputContext(const QVariantMap &input) override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    using BaseAction::addPreviewDataFor;
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;
    QWidget *parameterView() override;

private:
    QPointer<QWidget> m_view;
};

} // namespace varnelle
