#pragma once

#include "actions/classic/ActionSupport.h"
#include "core/actions/BaseAction.h"
#include "metadata/store/MetadataStorage.h"

#include <QPointer>
#include <QVariantList>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace varnelle {

// The base of the four creator and type code actions: reading a file's codes as four-character texts,
// turning texts into codes and writing codes with a read-back check. Codes live in the Mac attributes
// blob, beside everything else it holds.
class VRNCTAction : public BaseAction {
    Q_OBJECT
public:
    static constexpr const char *listKey = "list";
    static constexpr const char *indexKey = "index";
    static constexpr const char *descriptionKey = "description";
    static constexpr const char *creatorKey = "creator";
    static constexpr const char *typeKey = "type";
    // The no-value text as a code (0x2D2D2D2D), what the removal writes.
    static constexpr std::uint32_t removedCode = std::uint32_t(noValueText[0]) << 24 | std::uint32_t(noValueText[1]) << 16 |
                                                 std::uint32_t(noValueText[2]) << 8 | std::uint32_t(noValueText[3]);

    // "<none>": the text of an item without a code.
    static QString noCodeText();
    // The code of exactly four printable one-byte characters (space to "~"), the first in the highest
    // byte; nullopt for any other text, which no code can hold.
    static std::optional<std::uint32_t> codeFromString(const QString &text);
    // The four characters of a code; "<none>" for no code (0).
    static QString stringFromCode(std::uint32_t code);
    // Read afresh from the file (no cache); "<none>" when there is none or the item cannot be read.
    static QString getCreatorCode(const QString &path);
    static QString getTypeCode(const QString &path);

    // Both codes in the preview when the action shows both.
    using BaseAction::addPreviewDataFor;
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;

protected:
    virtual bool showsCreator() const { return true; }
    virtual bool showsType() const { return true; }
    // Writes the given codes, then reads them back; a write or read-back that fails reports the item with
    // the file-flag error and the reason. True when both codes are on the file.
    bool applyCodes(const QString &path, std::optional<std::uint32_t> typeCode,
                    std::optional<std::uint32_t> creatorCode, QVariantMap &output) const;
    // Scratch list used while a preset is appended.
    QVariantList paramList;
};

// The three actions that write the codes of a preset chosen in a user-editable list. Exactly one preset is
// always selected (`index`); the list and the selection persist with the action's parameters.
class VRNCTPresetAction : public VRNCTAction {
    Q_OBJECT
public:

    // A fresh dictionary (no "active"): the preset list from the action's resource and index 0.
    QVariantMap defaultParameters() const override;

    bool carriesCreator() const { return showsCreator(); }
    bool carriesType() const { return showsType(); }

    QVariantList presets() const;
    // The stored `index`; -1 when absent or not a number.
    qint64 selectedIndex() const;
    // The selected preset; nullopt when the list holds no preset at `index` or it is no dictionary.
    std::optional<QVariantMap> selectedPreset() const;

    // The table's selection. A set of exactly one row (inside the list) becomes `index`; any other set is
    // refused and the stored row announced again, so that the table selects it again.
    QList<int> indexSet() const;
    void setIndexSet(const QList<int> &rows);

    // Appends a preset; the selection stays where it was.
    void appendPreset(const QString &description, const QString &creator, const QString &type);
    // The add dialog prefilled with a request for a description and "code"; appends on OK.
    void add();
    // An open panel for one item, then the add dialog prefilled with its name and current codes.
    void browse();
    // The add dialog prefilled from the item at `path` ("Same as <name>" and its codes); appends on OK.
    void addPresetFromItem(const QString &path);
    // Removes the selected preset (nothing when there is none); the selection stays on a row when one is left.
    void remove();

    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    QWidget *parameterView() override;

protected:
    virtual QString presetResourceName() const = 0;
    // Runs the dialog of the action; true (with the texts filled) when a preset is to be added.
    bool runAddDialog(QString &description, QString &creator, QString &type) const;
    // The description offered for a preset taken from an item.
    virtual QString sameAsDescription(const QString &itemName) const;

private:
    OwnedParameterView m_view;
};

// "set creator and type code"
class SetCreatorAndTypeCode : public VRNCTPresetAction {
    Q_OBJECT
public:
    QString actionName() const override;

protected:
    QString presetResourceName() const override;
    QString sameAsDescription(const QString &itemName) const override;
};

// "set creator code"
class SetCreatorCode : public VRNCTPresetAction {
    Q_OBJECT
public:
    QString actionName() const override;

protected:
    bool showsType() const override { return false; }
    QString presetResourceName() const override;
};

// "set type code"
class SetTypeCode : public VRNCTPresetAction {
    Q_OBJECT
public:
    QString actionName() const override;

protected:
    bool showsCreator() const override { return false; }
    QString presetResourceName() const override;
};

// "remove creator and type code": writes "----" in place of both codes (mode 0), the creator code (1) or the
// type code (2).
class RemoveCreatorAndTypeCodeAction : public VRNCTAction {
    Q_OBJECT
public:
    static constexpr const char *modeKey = "mode";
    enum class Mode { both = 0, creator = 1, type = 2 };

    QString actionName() const override;
    // A fresh dictionary: mode 0.
    QVariantMap defaultParameters() const override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    QWidget *parameterView() override;

private:
    OwnedParameterView m_view;
};

} // namespace varnelle
