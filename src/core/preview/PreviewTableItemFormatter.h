#pragma once

#include "core/preview/PreviewValues.h"
#include "platform/Date.h"

#include <QString>

#include <cstdint>

namespace varnelle {

// Turns each kind of stored metadata value into text; the key shown is passed so that a formatter
// may vary its text by key.
class MetadataItemFormatterType {
public:
    virtual ~MetadataItemFormatterType() = default;
    virtual QString formatDate(Date date, const QString &columnName) const = 0;
    virtual QString formatNullValue(const QString &columnName) const = 0;
    virtual QString formatBoolValue(bool value, const QString &columnName) const = 0;
    virtual QString formatNumber(std::int64_t value, const QString &columnName) const = 0;
    virtual QString formatSize(std::int64_t bytes, const QString &columnName) const = 0;
};

// Dates in a preview date style (for every node's values the English one: "5 Mar 2021" then "14:07:09"),
// sizes as decimal byte counts. Configured once; safe for concurrent calls.
class PreviewTableItemFormatter : public MetadataItemFormatterType {
public:
    explicit PreviewTableItemFormatter(PreviewDateStyle dateStyle = PreviewDateStyle::english,
                                       const QLocale &userLocale = QLocale());
    const PreviewDateFormatter &dateFormatter() const { return m_dates; }
    QString formatDate(Date date, const QString &columnName) const override;
    QString formatNullValue(const QString &columnName) const override;
    QString formatBoolValue(bool value, const QString &columnName) const override;
    QString formatNumber(std::int64_t value, const QString &columnName) const override;
    QString formatSize(std::int64_t bytes, const QString &columnName) const override;

private:
    const PreviewDateFormatter m_dates;
};

} // namespace varnelle
