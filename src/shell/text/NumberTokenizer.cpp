/*
 * Scans the text once, in the constructor, and stores the digit runs in a table that later lookups
 * merely index.
 */
#include "shell/text/NumberTokenizer.h"

namespace varnelle {

NumberTokenizer::NumberTokenizer(const QString &string) : m_string(string)
{
    tokenize();
}

void NumberTokenizer::record(qint64 start, qint64 length)
{
    if (m_numberOfBlocks >= maxBlocks)
        return; // the table is full
    m_blocks[m_numberOfBlocks++] = TextRange{start, length};
}

void NumberTokenizer::tokenize()
{
    qint64 runStart = -1;
    const qint64 size = m_string.size();
    for (qint64 i = 0; i < size; ++i) {
        const char16_t unit = m_string.at(i).unicode();
        const bool digit = unit >= u'0' && unit <= u'9';
        if (digit && runStart < 0) {
            runStart = i;
        } else if (!digit && runStart >= 0) {
            record(runStart, i - runStart);
            runStart = -1;
        }
    }
    // A run that reaches the end of the text has no following non-digit to close it.
    if (runStart >= 0)
        record(runStart, size - runStart);
}

TextRange NumberTokenizer::getNumberTokenRangeFromLeft(std::int32_t index) const
{
    if (index < 0 || index >= m_numberOfBlocks)
        return TextRange{TextRange::notFound, 0};
    return m_blocks[index];
}

TextRange NumberTokenizer::getNumberTokenRangeFromRight(std::int32_t index) const
{
    // For "a12b3" the runs are {1, 2} and {4, 1}: index 0 gives 2 - 1 - 0 = 1, the second run;
    // index 2 gives -1, hence the not-found range.
    return getNumberTokenRangeFromLeft(m_numberOfBlocks - 1 - index);
}

} // namespace varnelle
