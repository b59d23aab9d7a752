#include "bricks/variables/JsonCoding.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace varnelle {

// A JSON document holds only an object or an array, so a lone value travels inside a one-item
// array whose brackets are then taken off (or put on).
QString jsonText(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

std::optional<QJsonValue> jsonValueFromText(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().at(0);
}

} // namespace varnelle
