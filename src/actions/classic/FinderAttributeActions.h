#pragma once

#include "actions/classic/ActionSupport.h"
#include "core/actions/BaseAction.h"
#include "platform/files/FileAttributes.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <optional>

#include <QComboBox>

namespace varnelle {

// "set finder label": writes the colour label index 0-7 (0: no label) into the Finder flags of the Mac
// attributes, keeping every other flag bit.
class ChangeLabelAction : public BaseAction {
    Q_OBJECT
public:
    static constexpr const char *labelIndexKey = "labelIndex";
    static constexpr int labelCount = 8;

    QString actionName() const override;
    // The base defaults and labelIndex 0.
    QVariantMap defaultParameters() const override;

    // The label read afresh from the file; 0 when it has none or cannot be read.
    static int labelIndexAtPath(const QString &path);
    // Writes the label (0-7; any other index is refused); false with the reason in `error`.
    static bool setLabelOf(const QString &path, int index, QString *error = nullptr);
    // "noneLabel", "greyLabel", ... by index; "noneLabel" outside 1-7.
    static QString imageNameForLabelIndex(int index);
    static QIcon getImageForLabelIndex(int index);
    // The label names by index, index 0 being the name used for no label.
    static QStringList labelNames();

    // Refreshes the pop-up's titles and images.
    void activate(QObject *sender) override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    using BaseAction::addPreviewDataFor;
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;
    QWidget *parameterView() override;
    QComboBox *labelPopUp() const { return m_labelPopUp; }

private:
    OwnedParameterView m_view;
    QPointer<QComboBox> m_labelPopUp;
};

// The base of the actions that switch one on/off attribute of every item: the stored flag is written, then
// read back from the item.
class FileFlagAction : public BaseAction {
    Q_OBJECT
public:
    // A fresh dictionary: the flag off.
    QVariantMap defaultParameters() const override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    using BaseAction::addPreviewDataFor;
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;
    QWidget *parameterView() override;

protected:
    struct ViewTexts {
        QString prompt;
        QString on;
        QString off;
    };
    virtual const char *flagKey() const = 0;
    virtual bool writeFlag(const QString &path, bool on, QString *error) const = 0;
    virtual bool flagOf(const FileAttributeSet &attributes) const = 0;
    // The preview column and the item's current value in it.
    virtual QString previewKey() const = 0;
    virtual QString previewText(const QString &path) const = 0;
    virtual ViewTexts viewTexts() const = 0;

private:
    OwnedParameterView m_view;
};

// "file lock": locks (lock on) or unlocks the items.
class ChangeLockAction : public FileFlagAction {
    Q_OBJECT
public:
    static constexpr const char *lockKey = "lock";
    QString actionName() const override;

protected:
    const char *flagKey() const override { return lockKey; }
    bool writeFlag(const QString &path, bool on, QString *error) const override;
    bool flagOf(const FileAttributeSet &attributes) const override { return attributes.immutable; }
    QString previewKey() const override { return QStringLiteral("lock"); }
    QString previewText(const QString &path) const override;
    ViewTexts viewTexts() const override;
};

// "hide extension": hides (hideExtension on) or shows the name extension.
class ChangeFileExtensionVisibilityAction : public FileFlagAction {
    Q_OBJECT
public:
    static constexpr const char *hideExtensionKey = "hideExtension";
    QString actionName() const override;

protected:
    const char *flagKey() const override { return hideExtensionKey; }
    bool writeFlag(const QString &path, bool on, QString *error) const override;
    bool flagOf(const FileAttributeSet &attributes) const override { return attributes.extensionHidden; }
    QString previewKey() const override { return QStringLiteral("ext"); }
    QString previewText(const QString &path) const override;
    ViewTexts viewTexts() const override;
};

// "force finder update": file managers watch the file system themselves, so every item succeeds
// without a change.
class ForceFinderUpdateAction : public BaseAction {
    Q_OBJECT
public:
    QString actionName() const override;
    QVariantMap defaultParameters() const override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    QWidget *parameterView() override;

private:
    OwnedParameterView m_view;
};

} // namespace varnelle
