#pragma once

#include "metadata/readers/ReaderValue.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <vector>

#include <gtest/gtest.h>

namespace varnelle::test {

// Sample files made by ImageMagick, exiftool, heif-enc and ffmpeg, named after what they hold. Each is
// made on first use and kept, in one folder, for the rest of the test program.
struct ReaderFixtures {
    QString jpeg() const;          // EXIF (camera, exposure, dates), IPTC keywords, XMP title, GPS south-east
    QString xmpOnlyJpeg() const;   // keywords and title only in XMP
    QString tiff() const;
    QString png() const;           // transparent
    QString heic() const;          // made from the JPEG, EXIF carried over
    QString webp() const;          // made from the JPEG, EXIF carried over
    QString mp4() const;           // creation time, title, artist
    QString mov() const;           // creation time, QuickTime location
    QString mp3() const;           // ID3v2.3 title, artist, album, track, disc, BPM
    QString mp3v24() const;        // ID3v2.4 with a recording time

    static const ReaderFixtures &shared();
};

class TempDir;

// A copy of `source` in `dir` under a name given as raw bytes (which need not be UTF-8), made with plain
// system calls; the copy's path, or an empty one (with a test failure) when it could not be made.
QString copyUnderRawName(const QString &source, const TempDir &dir, const QByteArray &rawName);

// The shared libraries mapped into this process whose file names start with one of `prefixes`, each once.
QStringList mappedLibrariesStartingWith(const QStringList &prefixes);

// Values by key; texts as QString, dates as Date in a QVariant.
QMap<QString, QVariant> valueMap(const std::vector<ReaderValue> &values);
QString textOf(const std::vector<ReaderValue> &values, const QString &key);

// A reader's number text as a number, failing the test when it is none.
inline double number(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    EXPECT_TRUE(ok) << "not a number: " << text.toStdString();
    return value;
}

} // namespace varnelle::test

Q_DECLARE_METATYPE(varnelle::Date)
