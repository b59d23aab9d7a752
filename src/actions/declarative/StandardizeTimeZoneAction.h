#pragma once

#include "actions/declarative/EmbeddedTimestamp.h"
#include "actions/declarative/ParameterStoreAction.h"
#include "bricks/variables/ClosureBackedVariable.h"
#include "bricks/variables/RawRepresentation.h"
#include "metadata/dates/EmbeddedDateField.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace varnelle {

// "standardize time zone": gives the shooting, digitization and content-creation dates embedded in every
// image and movie the same UTC offset, keeping the moment in time (10:00+02:00 becomes 08:00+00:00 for UTC).
// Dates without an offset are read in an assumed zone, or left alone. Files already in the target offset
// are not written, and file-system dates never change.
class StandardizeTimeZoneAction : public ParameterStoreAction {
    Q_OBJECT
public:
    enum class TargetZoneMode : qint64 { currentZone = 0, utc = 1, fixedOffset = 2, otherZone = 3 };
    enum class MissingOffsetMode : qint64 { assumeCurrentZone = 0, assumeUTC = 1, assumeFixedOffset = 2, leaveUnchanged = 3 };
    // Minutes east of UTC; every number is a value.
    struct OffsetMinutes {
        qint64 rawValue = 0;
        bool operator==(const OffsetMinutes &) const = default;
    };
    // A position in zoneIdentifiers(); every number is a value.
    struct ZoneIndex {
        qint64 rawValue = 0;
        bool operator==(const ZoneIndex &) const = default;
    };

    static constexpr const char *targetModeKey = "targetMode";
    static constexpr const char *targetOffsetKey = "targetOffsetMinutes";
    static constexpr const char *targetZoneKey = "targetZoneIdentifier";
    static constexpr const char *missingModeKey = "missingOffsetMode";
    static constexpr const char *missingOffsetKey = "missingOffsetMinutes";

    // One embedded date the action handles, where it is read and how it is written.
    struct Field {
        struct Copy {
            QString tag;
            QStringList groups;
        };
        QString tag;
        QStringList groups;
        QString offsetTag;   // empty: the offset lives in the value
        std::vector<Copy> xmpFallbacks;
        // The embedded-date field written, with its mode word and preview keys from the field table.
        ExifToolWriteFlag target;
        QString setMode;
        QString oldKey;
        QString newKey;
    };
    // What is to happen to one field of one file.
    struct FieldPlan {
        const Field *field = nullptr;
        // As found, with the offset that applies to it (its own, its offset tag's or a copy's), if any.
        EmbeddedTimestamp current;
        // "yyyy:MM:dd HH:mm:ss" and the target offset; absent when no new value can be computed.
        std::optional<QString> newValue;
        // Whether the new value differs from what the file holds.
        bool needsWriting() const { return newValue && *newValue != current.text(); }
    };

    StandardizeTimeZoneAction();

    QString actionName() const override;
    void setParameterList(const QVariantMap &parameters) override;
    bool usesFlexibleView() override { return true; }
    bool doubleHeightRows() override { return true; }
    bool shouldShowDataLossWarning() override { return true; }
    QString confirmedCompatibleToolTipText() override;
    QString confirmedIncompatibleToolTipText() override;
    QString prepareWithInputContext(const QVariantMap &input) override;
    void executeWithInputContext(const QVariantMap &input, QVariantMap &output) override;
    using BaseAction::addPreviewDataFor;
    void addPreviewDataFor(const QString &path, QVariantMap &row) override;

    std::shared_ptr<ClosureBackedVariable<TargetZoneMode>> pTargetMode();
    std::shared_ptr<ClosureBackedVariable<OffsetMinutes>> pTargetOffset();
    std::shared_ptr<ClosureBackedVariable<QString>> pTargetZoneIdentifier();
    std::shared_ptr<ClosureBackedVariable<MissingOffsetMode>> pMissingMode();
    std::shared_ptr<ClosureBackedVariable<OffsetMinutes>> pMissingOffset();
    // The position of "targetZoneIdentifier" in zoneIdentifiers() (0 when it is not listed); writing a
    // position stores that zone's identifier.
    std::shared_ptr<ClosureBackedVariable<ZoneIndex>> zoneIndexVariable();

    // Read afresh at each call: the target zone is always a zone, the assumed one is none for
    // "leave unchanged".
    TimestampZone targetZone();
    std::optional<TimestampZone> assumedZoneForMissingOffset();
    // The plans of one file, in field order (extracts the file's embedded values when not yet read).
    std::vector<FieldPlan> plans(const QString &path);

    static const std::vector<Field> &imageFields();
    static const std::vector<Field> &movieFields();
    static const QStringList &allPreviewKeys();
    // Every known zone identifier, sorted.
    static const QStringList &zoneIdentifiers();
    // -12:00 to +14:00 every half hour, with +05:45, +08:45 and +12:45: 56 values, in minutes, ascending.
    static const std::vector<qint64> &offsetChoices();
    static QString offsetString(qint64 seconds) { return EmbeddedTimestamp::offsetString(seconds); }

protected:
    QWidget *buildParameterView() override;

private:
    std::optional<QString> rawValue(const QString &tag, const QStringList &groups, const QString &path) const;
    std::optional<FieldPlan> planField(const Field &field, const QString &path, const TimestampZone &target,
                                       const std::optional<TimestampZone> &assumed) const;

    std::shared_ptr<ClosureBackedVariable<TargetZoneMode>> m_targetMode;
    std::shared_ptr<ClosureBackedVariable<OffsetMinutes>> m_targetOffset;
    std::shared_ptr<ClosureBackedVariable<QString>> m_targetZoneIdentifier;
    std::shared_ptr<ClosureBackedVariable<MissingOffsetMode>> m_missingMode;
    std::shared_ptr<ClosureBackedVariable<OffsetMinutes>> m_missingOffset;
    std::shared_ptr<ClosureBackedVariable<ZoneIndex>> m_zoneIndex;
};

template <>
struct RawRepresentation<StandardizeTimeZoneAction::TargetZoneMode>
    : EnumerationRepresentation<StandardizeTimeZoneAction::TargetZoneMode, 0, 3> {};
template <>
struct RawRepresentation<StandardizeTimeZoneAction::MissingOffsetMode>
    : EnumerationRepresentation<StandardizeTimeZoneAction::MissingOffsetMode, 0, 3> {};
template <>
struct RawRepresentation<StandardizeTimeZoneAction::OffsetMinutes>
    : WrapperRepresentation<StandardizeTimeZoneAction::OffsetMinutes> {};
template <>
struct RawRepresentation<StandardizeTimeZoneAction::ZoneIndex> : WrapperRepresentation<StandardizeTimeZoneAction::ZoneIndex> {};

} // namespace varnelle
