#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <limits>

namespace varnelle {

// A span of a text in UTF-16 units.
struct TextRange {
    static constexpr qint64 notFound = std::numeric_limits<qint64>::max();

    qint64 location = notFound;
    qint64 length = 0;

    constexpr bool operator==(const TextRange &) const = default;
};

// Finds the runs of the ASCII digits 0-9 in a text, to pick a number counted from the left or the right.
// At most maxBlocks runs are kept; later runs of a longer text are not recorded.
class NumberTokenizer {
public:
    static constexpr int maxBlocks = 255;

    explicit NumberTokenizer(const QString &string);

    const QString &string() const { return m_string; }
    std::int32_t numberOfBlocks() const { return m_numberOfBlocks; }
    // The index-th run from the left (0 is the first); the not-found range when there is none.
    TextRange getNumberTokenRangeFromLeft(std::int32_t index) const;
    // The index-th run from the right (0 is the last).
    TextRange getNumberTokenRangeFromRight(std::int32_t index) const;

private:
    void tokenize();
    void record(qint64 start, qint64 length);

    QString m_string;
    std::array<TextRange, maxBlocks> m_blocks{};
    std::int32_t m_numberOfBlocks = 0;
};

} // namespace varnelle
