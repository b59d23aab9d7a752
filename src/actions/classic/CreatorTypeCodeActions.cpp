/*
 * Shows, sets and removes the four-character creator and type codes of files. A code is text in
 * presets, dialogs and previews but a 32-bit number in the file attributes, and a pair of
 * conversion functions joins the two forms. The setting actions keep a list of presets and a
 * selected row as parameters; the dialogs extend that list, and execution takes the selected
 * preset and checks its codes. Setting and removing both end in applyCodes, which writes, reads
 * the file again and records an error in the output if the codes did not hold. Folders are left
 * alone.
 */
#include "actions/classic/CreatorTypeCodeActions.h"

#include "actions/classic/AttributeParameterViews.h"
#include "actions/classic/CreatorTypeCodeDialogs.h"
#include "actions/classic/ActionSupport.h"
#include "core/actions/ErrorMessageHelper.h"
#include "platform/AppText.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/defaults/PropertyList.h"
#include "platform/files/FileAttributes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>

#include <algorithm>

namespace varnelle {

namespace {

// The preset list shipped with the program; empty (with a log line) when it is missing or damaged, so the
// user starts with an empty list instead of no program.
QVariantList presetListResource(const QString &name)
{
    const QString path = resourcePath(QStringLiteral("plists/%1.plist").arg(name));
    QFile file(path);
    // An empty path is tested first and treated like a file that cannot be opened.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        systemLog(QStringLiteral("the preset list plists/%1.plist is missing from the resources").arg(name));
        return {};
    }
    const std::optional<QVariant> list = propertyListFromData(file.readAll());
    // Data that parses but has, say, a dictionary at its root is refused too, since callers expect
    // a list of presets.
    if (!list || list->typeId() != QMetaType::QVariantList) {
        systemLog(QStringLiteral("the preset list %1 is not a property-list array").arg(path));
        return {};
    }
    return list->toList();
}

} // namespace

// --- VRNCTAction ----------------------------------------------------------------------------------------

QString VRNCTAction::noCodeText()
{
    return QStringLiteral("<none>");
}

// Packs the first character into the highest byte: "TEXT" grows from 0x54 through 0x5445 and
// 0x544558 to 0x54455854.
std::optional<std::uint32_t> VRNCTAction::codeFromString(const QString &text)
{
    // Shorter text is not padded, so a code with fewer visible characters must include its spaces.
    // The no-code text is longer than four characters and is refused as well.
    if (text.size() != 4)
        return std::nullopt;
    std::uint32_t code = 0;
    for (const QChar c : text) {
        // Space is the lowest character accepted, so no byte is zero and the result can never be
        // 0, the value that stringFromCode shows as no code.
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return std::nullopt;
        code = code << 8 | c.unicode();
    }
    return code;
}

QString VRNCTAction::stringFromCode(std::uint32_t code)
{
    if (code == 0)
        return noCodeText();
    QString text;
    // Goes from the highest byte down, the reverse of codeFromString. The counter must be signed,
    // because the loop ends when it reaches -8. Bytes outside the printable range become Latin-1
    // characters, so such a text is not accepted back as a code.
    for (int shift = 24; shift >= 0; shift -= 8)
        text += QChar::fromLatin1(char((code >> shift) & 0xFF));
    return text;
}

QString VRNCTAction::getCreatorCode(const QString &path)
{
    const std::optional<FileAttributeSet> attributes = FileAttributes::read(path);
    // A file that cannot be read is shown just like one whose code is 0.
    return stringFromCode(attributes ? attributes->hfsCreatorCode : 0);
}

QString VRNCTAction::getTypeCode(const QString &path)
{
    const std::optional<FileAttributeSet> attributes = FileAttributes::read(path);
    return stringFromCode(attributes ? attributes->hfsTypeCode : 0);
}

void VRNCTAction::addPreviewDataFor(const QString &path, QVariantMap &row)
{
    BaseAction::addPreviewDataFor(path, row);
    // One read for both codes.
    const std::optional<FileAttributeSet> attributes = FileAttributes::read(path);
    // The derived class decides through showsType and showsCreator which columns are filled.
    if (showsType())
        row.insert(QStringLiteral("type"), stringFromCode(attributes ? attributes->hfsTypeCode : 0));
    if (showsCreator())
        row.insert(QStringLiteral("creator"), stringFromCode(attributes ? attributes->hfsCreatorCode : 0));
}

// An empty optional means that this code is to stay as it is. Returns true only when every
// requested code was found in the file afterwards; otherwise the error is already in the output.
bool VRNCTAction::applyCodes(const QString &path, std::optional<std::uint32_t> typeCode,
                             std::optional<std::uint32_t> creatorCode, QVariantMap &output) const
{
    ov_log("set codes of %s: type %s creator %s", qUtf8Printable(path),
           qUtf8Printable(typeCode ? stringFromCode(*typeCode) : QStringLiteral("(unchanged)")),
           qUtf8Printable(creatorCode ? stringFromCode(*creatorCode) : QStringLiteral("(unchanged)")));
    QString error;
    // The general error is added first, and the detail from the system is then appended to it.
    if (!FileAttributes::setHFSCodes(path, typeCode, creatorCode, &error)) {
        ErrorMessageHelper::shared().addGenericCannotChangeFileFlagError(path, output);
        ErrorMessageHelper::appendErrorDetail(error, output);
        return false;
    }
    // What the file holds now, not what was meant to be written.
    const std::optional<FileAttributeSet> after = FileAttributes::read(path, &error);
    // A code that was not to be changed counts as held without a look at the file. If the second
    // read fails, a requested code counts as not held.
    const bool typeHeld = !typeCode || (after && after->hfsTypeCode == *typeCode);
    const bool creatorHeld = !creatorCode || (after && after->hfsCreatorCode == *creatorCode);
    if (typeHeld && creatorHeld)
        return true;
    ErrorMessageHelper::shared().addGenericCannotChangeFileFlagError(path, output);
    // The error text comes from the second read if that failed; otherwise the read worked and the
    // values themselves differ.
    ErrorMessageHelper::appendErrorDetail(
        after ? tr("The codes read back from the file differ from the codes written.") : error, output);
    return false;
}

// --- VRNCTPresetAction ----------------------------------------------------------------------------------

QVariantMap VRNCTPresetAction::defaultParameters() const
{
    // If the list comes back empty, row 0 does not exist, and execution reports that no preset is
    // selected until one is added.
    return QVariantMap{{QString::fromLatin1(listKey), presetListResource(presetResourceName())},
                       {QString::fromLatin1(indexKey), qint64(0)}};
}

QVariantList VRNCTPresetAction::presets() const
{
    // Returns a copy of the stored list. A change to it takes effect only when it is put back with
    // setValue.
    return parameterValueForKey(QString::fromLatin1(listKey)).toList();
}

qint64 VRNCTPresetAction::selectedIndex() const
{
    // A value that is missing or not an integer becomes -1, which the range checks of the callers
    // treat as no selection.
    return storedIntegerParameter(*this, QString::fromLatin1(indexKey)).value_or(-1);
}

std::optional<QVariantMap> VRNCTPresetAction::selectedPreset() const
{
    const QVariantList list = presets();
    const qint64 index = selectedIndex();
    // The range is tested before the entry is accessed, because QList::at requires a valid index.
    // An entry that is not a map counts as no preset.
    if (index < 0 || index >= list.size() || list.at(index).typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return list.at(index).toMap();
}

// The selection in the form a table uses. Unlike selectedPreset it checks only the row number, not
// what the entry holds.
QList<int> VRNCTPresetAction::indexSet() const
{
    const qint64 index = selectedIndex();
    if (index < 0 || index >= presets().size())
        return {};
    return {int(index)};
}

void VRNCTPresetAction::setIndexSet(const QList<int> &rows)
{
    // With five presets, a selection of row 2 is stored. An empty selection, or rows 1 and 3
    // together, leaves the stored row unchanged.
    if (rows.size() == 1 && rows.first() >= 0 && rows.first() < presets().size()) {
        setValue(qint64(rows.first()), QString::fromLatin1(indexKey));
        return;
    }
    // Exactly one preset stays selected: the stored row is announced again for the table to select.
    didChangeValueForKey(QString::fromLatin1(indexKey));
}

void VRNCTPresetAction::appendPreset(const QString &description, const QString &creator, const QString &type)
{
    QVariantMap preset{{QString::fromLatin1(descriptionKey), description}};
    // Only the codes this action carries go into the preset, so a list of creator codes gets no
    // type entries.
    if (carriesCreator())
        preset.insert(QString::fromLatin1(creatorKey), creator);
    if (carriesType())
        preset.insert(QString::fromLatin1(typeKey), type);
    // Starts from the stored list so that existing presets are kept and the new one goes last.
    paramList = presets();
    paramList.append(preset);
    setValue(paramList, QString::fromLatin1(listKey));
    // Emptied again so that the stored parameter, not this member, remains the source that
    // presets() reads.
    paramList.clear();
}

// The three texts are both the initial contents of the dialog and its results. They are
// overwritten even when the dialog is dismissed, so callers must test the return value before
// using them.
bool VRNCTPresetAction::runAddDialog(QString &description, QString &creator, QString &type) const
{
    // Tested before the single-code case, which would otherwise also match an action carrying both
    // and never ask for the type.
    if (carriesCreator() && carriesType()) {
        AddCreatorAndTypeCodeDialogController dialog;
        dialog.runWithName(description, creator, type);
        description = dialog.getName();
        creator = dialog.getCreatorCode();
        type = dialog.getTypeCode();
        return dialog.shouldAddData();
    }
    if (carriesCreator()) {
        AddCreatorCodeDialogController dialog;
        dialog.runWithName(description, creator);
        description = dialog.getApplicationName();
        creator = dialog.getCreatorCode();
        return dialog.shouldAddData();
    }
    AddTypeCodeDialogController dialog;
    dialog.runWithName(description, type);
    description = dialog.getDocumentName();
    type = dialog.getTypeCode();
    return dialog.shouldAddData();
}

void VRNCTPresetAction::add()
{
    QString description = tr("Please provide a description");
    // The sample text has four printable characters, so it has the length and form that
    // codeFromString accepts.
    QString creator = QStringLiteral("code");
    QString type = QStringLiteral("code");
    if (runAddDialog(description, creator, type))
        appendPreset(description, creator, type);
}

QString VRNCTPresetAction::sameAsDescription(const QString &itemName) const
{
    return tr("Same as %1").arg(itemName);
}

void VRNCTPresetAction::browse()
{
    const QString path = QFileDialog::getOpenFileName(m_view.existing(), tr("Choose an item"), QDir::homePath());
    // The file dialog returns an empty path when the user cancels, and then nothing is added.
    if (!path.isEmpty())
        addPresetFromItem(path);
}

void VRNCTPresetAction::addPresetFromItem(const QString &path)
{
    // Takes the part after the last slash, so "/tmp/notes.txt" is offered as "Same as notes.txt".
    // The user can still edit it in the dialog.
    QString description = sameAsDescription(path.section(QLatin1Char('/'), -1));
    QString creator = getCreatorCode(path);
    QString type = getTypeCode(path);
    if (runAddDialog(description, creator, type))
        appendPreset(description, creator, type);
}

void VRNCTPresetAction::remove()
{
    QVariantList list = presets();
    const qint64 index = selectedIndex();
    // Without a valid selected row there is nothing to remove, and the stored list and index stay
    // untouched.
    if (index < 0 || index >= list.size())
        return;
    list.removeAt(index);
    setValue(list, QString::fromLatin1(listKey));
    // The selection moves to the row that took the removed one's place, or to the new last row.
    const qint64 next = list.isEmpty() ? 0 : std::min<qint64>(index, list.size() - 1);
    // Removing row 2 of three leaves two rows and selects row 1; removing row 0 keeps 0. The list
    // is stored first, so for a moment the old index may lie past its end, which the range checks
    // in selectedPreset and indexSet allow for.
    setValue(next, QString::fromLatin1(indexKey));
}

void VRNCTPresetAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    const QString path = inputPathOf(input);
    // A folder is skipped without an error, so it does not count as failed.
    if (FileAttributes::isDirectory(path))
        return;
    const std::optional<QVariantMap> preset = selectedPreset();
    if (!preset) {
        ErrorMessageHelper::shared().addInvalidSettingError(
            path, tr("No preset is selected: the list of presets is empty or the selected row is not in it."), output);
        return;
    }
    // Used only in the error messages, to tell the user which preset is at fault.
    const QString description = preset->value(QString::fromLatin1(descriptionKey)).toString();
    // Every code is checked before anything is written: a text that fits no code must never replace the
    // code the file has.
    const auto code = [&](const char *key, const char *problem, std::optional<std::uint32_t> &result) {
        const QString text = preset->value(QString::fromLatin1(key)).toString();
        // Stored before the test, so the caller's variable holds a value exactly when the lambda
        // returns true.
        result = codeFromString(text);
        // The message arrives as an untranslated literal marked with QT_TRANSLATE_NOOP and is
        // translated here. Both values go into one arg call, so a "%2" typed into a code is not
        // replaced by the description.
        if (!result)
            ErrorMessageHelper::shared().addInvalidSettingError(path, tr(problem).arg(text, description), output);
        return result.has_value();
    };
    // Both start empty, and a code this action does not carry stays so. That is how setting only
    // the creator code leaves the type code of the file alone.
    std::optional<std::uint32_t> creator;
    std::optional<std::uint32_t> type;
    // A bad creator code ends the method at once, so the type code is not examined and one error
    // is recorded.
    if (carriesCreator()
        && !code(creatorKey,
                 QT_TRANSLATE_NOOP("App", "The creator code \"%1\" of the preset \"%2\" is not four printable "
                                          "one-byte characters."),
                 creator))
        return;
    if (carriesType()
        && !code(typeKey,
                 QT_TRANSLATE_NOOP("App", "The type code \"%1\" of the preset \"%2\" is not four printable one-byte "
                                          "characters."),
                 type))
        return;
    // The return value is not needed, because applyCodes has already put any error into the
    // output.
    applyCodes(path, type, creator, output);
}

QWidget *VRNCTPresetAction::parameterView()
{
    return m_view.get([this] { return buildPresetListParameterView(*this); });
}

QString SetCreatorAndTypeCode::actionName() const
{
    return QStringLiteral("set creator and type code");
}

QString SetCreatorAndTypeCode::presetResourceName() const
{
    // The base name of the property list, which presetListResource expands to
    // "plists/ctList.plist".
    return QStringLiteral("ctList");
}

QString SetCreatorAndTypeCode::sameAsDescription(const QString &itemName) const
{
    return QStringLiteral("Same as %1").arg(itemName);
}

QString SetCreatorCode::actionName() const
{
    return QStringLiteral("set creator code");
}

QString SetCreatorCode::presetResourceName() const
{
    return QStringLiteral("cList");
}

QString SetTypeCode::actionName() const
{
    return QStringLiteral("set type code");
}

QString SetTypeCode::presetResourceName() const
{
    return QStringLiteral("tList");
}

// --- RemoveCreatorAndTypeCodeAction ---------------------------------------------------------------------

QString RemoveCreatorAndTypeCodeAction::actionName() const
{
    return QStringLiteral("remove creator and type code");
}

QVariantMap RemoveCreatorAndTypeCodeAction::defaultParameters() const
{
    return QVariantMap{{QString::fromLatin1(modeKey), qint64(0)}};
}

void RemoveCreatorAndTypeCodeAction::executeWithInputContext(const QVariantMap &input, QVariantMap &output)
{
    const QString path = inputPathOf(input);
    if (FileAttributes::isDirectory(path))
        return;
    const QString modeKeyName = QString::fromLatin1(modeKey);
    // A parameter that is absent means mode 0, both codes. One that is present but not an integer
    // gives no mode and is reported below, so a damaged setting does not remove both codes.
    const std::optional<qint64> mode = parameterValueForKey(modeKeyName).isValid() ? storedIntegerParameter(*this, modeKeyName)
                                                                                   : std::optional<qint64>(0);
    // The range is checked before the cast to Mode, so the enumeration never holds a number
    // outside 0 to 2.
    if (!mode || *mode < 0 || *mode > 2) {
        ErrorMessageHelper::shared().addInvalidSettingError(
            path,
            tr("The removal mode \"%1\" is none of 0 (both codes), 1 (the creator code) and 2 (the type code).")
                .arg(parameterValueForKey(modeKeyName).toString()),
            output);
        return;
    }
    const Mode chosen = Mode(*mode);
    // An optional rather than a plain number, so that each conditional below has a common type
    // with std::nullopt.
    const std::optional<std::uint32_t> removed(removedCode);
    // The tests are crosswise: choosing the creator leaves the type argument empty, and choosing
    // the type leaves the creator argument empty. Mode 0 matches neither test, so both codes are
    // replaced.
    applyCodes(path, chosen == Mode::creator ? std::nullopt : removed, chosen == Mode::type ? std::nullopt : removed,
               output);
}

QWidget *RemoveCreatorAndTypeCodeAction::parameterView()
{
    return m_view.get([this] { return buildCodeRemovalParameterView(*this); });
}

} // namespace varnelle
