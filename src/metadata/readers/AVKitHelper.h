#pragma once

#include "metadata/readers/MetadataReader.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace varnelle {

struct MediaFacts;

// Files the tags of a movie or sound file (the common items and the ID3 frames, and the lyrics) as texts
// under the avKit source with "av_" and "id3_" keys. Reads through libavformat.
class AVKitHelper : public MetadataReader {
public:
    static AVKitHelper &shared();
    AVKitHelper();

    const QStringList &supportedFileExtensions() const { return m_supportedFileExtensions; }
    // Item key (a common key such as "artist", or an ID3 frame identifier such as "TIT2" or "TT2") to
    // store key.
    const QHash<QString, QString> &stringValueKeys() const { return m_stringValueKeys; }

    MetadataSource source() const override { return MetadataSource::avKit; }
    // By extension, whatever the case.
    bool supports(const QString &path) const override;

    std::vector<ReaderValue> extract(const MediaFacts &facts) const;
    // Nothing for an unsupported extension or a file libavformat cannot read.
    std::vector<ReaderValue> valuesFor(const QString &path) const override;

private:
    QStringList m_supportedFileExtensions;
    QHash<QString, QString> m_stringValueKeys;
};

// "EventTimingCodes" -> "event_timing_codes", "PartOfASet" -> "part_of_a_set": a word begins at a capital
// that follows a lower-case letter or a digit, and at the last capital of a run that a lower-case letter
// follows.
QString snakeCaseWords(const QString &name);

} // namespace varnelle
