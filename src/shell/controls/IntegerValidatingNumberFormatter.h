#pragma once

#include <QValidator>

#include <optional>

namespace varnelle {

// Lets through, at every keystroke, only whole base-10 numbers with an optional sign that fit 64 bits and
// do not exceed the maximum; the empty text is allowed too. The minimum is applied on Return, not here.
class IntegerValidatingNumberFormatter : public QValidator {
    Q_OBJECT
public:
    explicit IntegerValidatingNumberFormatter(QObject *parent = nullptr);

    std::optional<qint64> minimum() const { return m_minimum; }
    void setMinimum(std::optional<qint64> minimum) { m_minimum = minimum; }
    std::optional<qint64> maximum() const { return m_maximum; }
    void setMaximum(std::optional<qint64> maximum) { m_maximum = maximum; }

    bool isPartialStringValid(const QString &text) const;
    State validate(QString &input, int &pos) const override;

private:
    std::optional<qint64> m_minimum = 0;
    std::optional<qint64> m_maximum;
};

} // namespace varnelle
