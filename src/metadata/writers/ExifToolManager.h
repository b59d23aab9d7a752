#pragma once

#include "metadata/dates/EmbeddedDateField.h"
#include "platform/Date.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace varnelle {

class ScriptServer;

// Changes embedded metadata (EXIF, XMP, IPTC and QuickTime dates, tags, GPS and location data, whole
// metadata blocks) by having a long-lived writer (ScriptServer, resources/scripts/writer.pl) run one of
// the writer scripts on one file, and waiting for it (EmbeddedRewrite: check, run, verify).
//
// A script rewrites the file into a new one that replaces the old; everything a rewrite would lose (every
// `user.` extended attribute with the Mac attributes, the access control lists, mode, owner, the access
// and modification dates) is captured before and put on the new file before it replaces the old one, so
// that the file under its name never lacks any of it, even when this program is killed meanwhile. What
// cannot be put back on the new file keeps the old one. Every operation answers true only when the script
// succeeded and all of that was put back; a script that fails leaves the file as it was.
// Locked items and symbolic links are refused without starting anything.
//
// Thread-safe: each call works on its own snapshot and blocks its calling thread; calls on different
// files are served by different writers at once, calls on one file one after the other.
class ExifToolManager {
public:
    static ExifToolManager &sharedInstance();

    // Writes one date into the embedded `fields` (metadata/dates/EmbeddedDateField.h) in one call of the
    // "set" script. Only DateTimeOriginal with DateTimeDigitized go together; of any other set the first
    // field in flag order is written (embeddedDateModeWord). No field writes nothing and answers false.
    // `date` is written in whole seconds of the current time zone; `value` is "2021:03:05 14:05:09",
    // optionally ending in a UTC offset ("+05:30"), passed on as it is.
    bool setEmbeddedDate(const QString &path, Date date, const EmbeddedDateFields &fields);
    bool setEmbeddedDate(const QString &path, const QString &value, const EmbeddedDateFields &fields);

    // The writer's named date operations, each a thin form of setEmbeddedDate (which the actions call): the
    // seven flags are the fields in ExifToolWriteFlag order (fieldsOf); `mode` is a mode word of the script.
    // The components are written as they are, without the offset a moment would give a movie's date.
    bool setExifDateOfFileAtPath(const QString &path, double absoluteTime, bool changeDateTimeOriginal,
                                 bool changeDateTimeDigitized, bool changeContentCreationDate,
                                 bool changeMediaCreateDate, bool changeQuickTimeCreateDate,
                                 bool changeQuickTimeCreationDate, bool performBruteForceQuickTimeChange);
    bool setExifDateOfFileAtPath(const QString &path, int years, int months, int days, int hours, int minutes,
                                 int seconds, bool changeDateTimeOriginal, bool changeDateTimeDigitized,
                                 bool changeContentCreationDate, bool changeMediaCreateDate,
                                 bool changeQuickTimeCreateDate, bool changeQuickTimeCreationDate,
                                 bool performBruteForceQuickTimeChange);
    bool setExifDateOfFileAtPath(const QString &path, const QString &value, const QString &mode);

    // tag, value, tag, value, ...; an empty value removes the tag. Folders and a list of odd length answer
    // false without starting anything. Every value must find its place in the file: when the file has none
    // for some (GPSCoordinates in a JPEG), nothing is written, the answer is false and `tagsNotHeld` gets
    // those tags as the list names them.
    bool setTagsOfFileAtPath(const QString &path, const QStringList &tagValuePairs,
                             QStringList *tagsNotHeld = nullptr);
    bool deleteTags(const QStringList &tags, const QString &path);
    bool stripMetaDataOfFileAtPath(const QString &path, bool preserveICCProfile);
    bool stripGPSDataFromFileAtPath(const QString &path);
    bool stripIPTCLocationDataFromFileAtPath(const QString &path);

    // The fields the seven flags name.
    static EmbeddedDateFields fieldsOf(bool changeDateTimeOriginal, bool changeDateTimeDigitized,
                                       bool changeContentCreationDate, bool changeMediaCreateDate,
                                       bool changeQuickTimeCreateDate, bool changeQuickTimeCreationDate,
                                       bool performBruteForceQuickTimeChange);
    // "%04d:%02d:%02d %02d:%02d:%02d"
    static QString formattedValue(int years, int months, int days, int hours, int minutes, int seconds);
    // The arguments "set_tag" gets after the path and "<none>": each tag name, then its value as Base64 of
    // its UTF-8 bytes (an empty value stays an empty argument).
    static QStringList setTagArguments(const QStringList &tagValuePairs);

    // The long-lived writers every operation goes through: calls from different threads on different files
    // are served side by side, up to writer().writerCount() at once. writer().stop() ends all of them.
    static ScriptServer &writer();
    // Starts the writers ahead of a run that will rewrite files, so that its first items do not wait for
    // them to load. Returns at once.
    static void prepareWriters();
    static constexpr int maxWriterCount = 4;
    // One per processor up to maxWriterCount; VARNELLE_WRITER_COUNT in the environment chooses another.
    static int defaultWriterCount();

private:
    ExifToolManager() = default;
    bool applyScriptNamed(const QString &name, const QString &path, const QStringList &extraArgs,
                          bool logOutput = false, QStringList *tagsNotHeld = nullptr);
};

} // namespace varnelle
