/*
 * Turns the tags that libavformat reports for a movie or sound file into pairs of store key and
 * text. The constructor flattens the static tables into one hash from item key to store key, and
 * extract() takes the tags through it as common items and, when the file has an ID3 version, again
 * as ID3 frames; lyrics are picked out last. valuesFor() is the way in from a path: it checks the
 * format, has the facts read and passes them to extract(). The hash and the extension list are
 * filled at construction, and no method here changes them later.
 */
#include "metadata/readers/AVKitHelper.h"

#include "metadata/filetypes/FileFormat.h"
#include "metadata/readers/MediaFacts.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace varnelle {

namespace {

// One row of a static table. The meaning of the columns depends on the table: id3v22Keys starts
// from a frame identifier, while id3Frames starts from a frame's name and has the identifier
// second. The texts are read as Latin-1, so a row must not hold characters outside it.
struct KeyPair {
    const char *from;
    const char *to;
};

// The common keys and their store keys.
const KeyPair commonKeys[] = {
    {"artist", "av_artist"},           {"make", "av_make"},
    {"type", "av_type"},               {"model", "av_model"},
    {"title", "av_title"},             {"format", "av_format"},
    {"source", "av_source"},           {"creator", "av_creator"},
    {"subject", "av_subject"},         {"language", "av_language"},
    {"description", "av_description"}, {"publisher", "av_publisher"},
    {"contributor", "av_contributor"}, {"creationDate", "av_creation_date"},
    {"lastModifiedDate", "av_modified_date"}, {"identifier", "av_identifier"},
    {"relation", "av_relation"},       {"location", "av_location"},
    {"copyrights", "av_copyrights"},   {"albumName", "av_album"},
    {"author", "av_author"},           {"software", "av_software"},
};

// ID3 version 2.2 frames and the store keys of their later counterparts.
const KeyPair id3v22Keys[] = {
    {"CNT", "id3_play_counter"}, {"COM", "id3_comments"}, {"ETC", "id3_event_timing_codes"},
    {"EQU", "id3_equalization"}, {"IPL", "id3_involved_people_list"}, {"LNK", "id3_link"},
    {"MCI", "id3_music_cd_indentifier"}, {"POP", "id3_popularimeter"}, {"REV", "id3_reverb"},
    {"RVA", "id3_relative_volume_adjustment"}, {"SLT", "id3_synchronized_lyric"},
    {"STC", "id3_synchronized_tempo_codes"}, {"TAL", "id3_album_title"}, {"TBP", "id3_bpm"},
    {"TCM", "id3_composer"}, {"TCO", "id3_content_type"}, {"TCR", "id3_copyright"}, {"TDA", "id3_date"},
    {"TDY", "id3_playlist_delay"}, {"TEN", "id3_encoded_by"}, {"TFT", "id3_file_type"}, {"TIM", "id3_time"},
    {"TKE", "id3_initial_key"}, {"TLA", "id3_language"}, {"TLE", "id3_length"}, {"TMT", "id3_media_type"},
    {"TOA", "id3_original_artist"}, {"TOF", "id3_original_file_name"}, {"TOL", "id3_original_lyricist"},
    {"TOR", "id3_original_release_year"}, {"TOT", "id3_original_album_title"}, {"TP1", "id3_lead_performer"},
    {"TP2", "id3_band"}, {"TP3", "id3_conductor"}, {"TP4", "id3_modified_by"}, {"TPA", "id3_part_of_a_set"},
    {"TPB", "id3_publisher"}, {"TRC", "id3_international_standard_recording_code"},
    {"TRD", "id3_recording_dates"}, {"TRK", "id3_track_number"}, {"TSI", "id3_size"},
    {"TSS", "id3_encoded_with"}, {"TT1", "id3_group_description"}, {"TT2", "id3_title_description"},
    {"TT3", "id3_sub_title"}, {"TXT", "id3_lyricist"}, {"TXX", "id3_user_text"}, {"TYE", "id3_year"},
    {"UFI", "id3_unique_file_identifier"}, {"ULT", "id3_unsynchronized_lyric"},
    {"WAF", "id3_official_audio_file_webpage"}, {"WAR", "id3_official_artist_webpage"},
    {"WAS", "id3_official_source_webpage"}, {"WCM", "id3_commercial_information"},
    {"WCP", "id3_copyright_information"}, {"WPB", "id3_official_publisher_webpage"},
};

// ID3 version 2.3/2.4 frames by the name of the frame; the store key is "id3_" and the name in words,
// unless the exception table below says otherwise.
const KeyPair id3Frames[] = {
    {"Comments", "COMM"}, {"Commercial", "COMR"}, {"Encryption", "ENCR"}, {"Equalization", "EQUA"},
    {"Equalization2", "EQU2"}, {"EventTimingCodes", "ETCO"}, {"GroupIdentifier", "GRID"},
    {"InvolvedPeopleList_v23", "IPLS"}, {"Link", "LINK"}, {"MusicCDIdentifier", "MCDI"}, {"Ownership", "OWNE"},
    {"Private", "PRIV"}, {"PlayCounter", "PCNT"}, {"Popularimeter", "POPM"}, {"PositionSynchronization", "POSS"},
    {"RelativeVolumeAdjustment", "RVAD"}, {"RelativeVolumeAdjustment2", "RVA2"}, {"Reverb", "RVRB"},
    {"Signature", "SIGN"}, {"SynchronizedLyric", "SYLT"}, {"SynchronizedTempoCodes", "SYTC"},
    {"AlbumTitle", "TALB"}, {"BeatsPerMinute", "TBPM"}, {"Composer", "TCOM"}, {"ContentType", "TCON"},
    {"Copyright", "TCOP"}, {"Date", "TDAT"}, {"EncodingTime", "TDEN"}, {"PlaylistDelay", "TDLY"},
    {"OriginalReleaseTime", "TDOR"}, {"RecordingTime", "TDRC"}, {"ReleaseTime", "TDRL"}, {"TaggingTime", "TDTG"},
    {"EncodedBy", "TENC"}, {"Lyricist", "TEXT"}, {"FileType", "TFLT"}, {"Time", "TIME"},
    {"InvolvedPeopleList_v24", "TIPL"}, {"ContentGroupDescription", "TIT1"}, {"TitleDescription", "TIT2"},
    {"SubTitle", "TIT3"}, {"InitialKey", "TKEY"}, {"Language", "TLAN"}, {"Length", "TLEN"},
    {"MusicianCreditsList", "TMCL"}, {"MediaType", "TMED"}, {"Mood", "TMOO"}, {"OriginalAlbumTitle", "TOAL"},
    {"OriginalFilename", "TOFN"}, {"OriginalLyricist", "TOLY"}, {"OriginalArtist", "TOPE"},
    {"OriginalReleaseYear", "TORY"}, {"FileOwner", "TOWN"}, {"LeadPerformer", "TPE1"}, {"Band", "TPE2"},
    {"Conductor", "TPE3"}, {"ModifiedBy", "TPE4"}, {"PartOfASet", "TPOS"}, {"ProducedNotice", "TPRO"},
    {"Publisher", "TPUB"}, {"TrackNumber", "TRCK"}, {"RecordingDates", "TRDA"},
    {"InternetRadioStationName", "TRSN"}, {"InternetRadioStationOwner", "TRSO"}, {"Size", "TSIZ"},
    {"AlbumSortOrder", "TSOA"}, {"PerformerSortOrder", "TSOP"}, {"TitleSortOrder", "TSOT"},
    {"InternationalStandardRecordingCode", "TSRC"}, {"EncodedWith", "TSSE"}, {"SetSubtitle", "TSST"},
    {"Year", "TYER"}, {"UserText", "TXXX"}, {"UniqueFileIdentifier", "UFID"}, {"TermsOfUse", "USER"},
    {"UnsynchronizedLyric", "USLT"}, {"CommercialInformation", "WCOM"}, {"CopyrightInformation", "WCOP"},
    {"OfficialAudioFileWebpage", "WOAF"}, {"OfficialArtistWebpage", "WOAR"},
    {"OfficialAudioSourceWebpage", "WOAS"}, {"OfficialInternetRadioStationHomepage", "WORS"},
    {"Payment", "WPAY"}, {"OfficialPublisherWebpage", "WPUB"},
};

// Store keys for frames that must not simply follow the word rule. BeatsPerMinute would become
// "id3_beats_per_minute", but version 2.2's TBP is filed as "id3_bpm", and the row here brings
// TBPM to the same key. In the same way both InvolvedPeopleList frames lose their version suffix
// and share one key. A key that also stands in id3v22Keys has to be spelled identically in both
// tables, or one tag would land in two places depending on the file's ID3 version.
const KeyPair id3FrameExceptions[] = {
    {"Equalization2", "id3_equalization2"},
    {"InvolvedPeopleList_v23", "id3_involved_people_list"},
    {"InvolvedPeopleList_v24", "id3_involved_people_list"},
    {"MusicCDIdentifier", "id3_music_cd_indentifier"},
    {"RelativeVolumeAdjustment2", "id3_relative_volume_adjustment2"},
    {"BeatsPerMinute", "id3_bpm"},
    {"OriginalReleaseTime", "id3_original_release_date"},
    {"ContentGroupDescription", "id3_group_description"},
    {"OriginalFilename", "id3_original_file_name"},
    {"InternetRadioStationName", "id3_radio_station_name"},
    {"InternetRadioStationOwner", "id3_radio_station_owner"},
    {"OfficialAudioSourceWebpage", "id3_official_source_webpage"},
    {"OfficialInternetRadioStationHomepage", "id3_internet_radio_station_homepage"},
};

// libavformat names a container's tags its own way: these are its names for the common keys. QuickTime
// metadata keys arrive with their "com.apple.quicktime." prefix, which is removed before the lookup.
const KeyPair libavToCommon[] = {
    {"title", "title"},           {"artist", "artist"},         {"album", "albumName"},
    {"author", "author"},         {"composer", "creator"},      {"description", "description"},
    {"copyright", "copyrights"},  {"genre", "type"},            {"publisher", "publisher"},
    {"language", "language"},     {"encoder", "software"},      {"software", "software"},
    {"make", "make"},             {"model", "model"},           {"location", "location"},
    {"location.ISO6709", "location"}, {"creation_time", "creationDate"}, {"date", "creationDate"},
    {"creationdate", "creationDate"},
};

// libavformat's names for ID3 frames it renames; every other frame keeps its identifier as its name.
// "date" stands for the recording time in version 2.4 and the year before it.
const KeyPair libavToId3[] = {
    {"title", "TIT2"},     {"artist", "TPE1"},      {"album", "TALB"},     {"album_artist", "TPE2"},
    {"composer", "TCOM"},  {"genre", "TCON"},       {"copyright", "TCOP"}, {"encoded_by", "TENC"},
    {"language", "TLAN"},  {"performer", "TPE3"},   {"disc", "TPOS"},      {"publisher", "TPUB"},
    {"track", "TRCK"},     {"encoder", "TSSE"},     {"compilation", "TCMP"}, {"album-sort", "TSOA"},
    {"artist-sort", "TSOP"}, {"title-sort", "TSOT"}, {"grouping", "TIT1"}, {"comment", "COMM"},
    {"creation_time", "TDEN"},
};

// extract() files this key directly. It is not in the hash, so stringValueKeys() does not list it.
const QString lyricsKey = QStringLiteral("av_lyrics");

// Scans from the top and gives the second column of the first row whose first column equals the
// key, case included. An empty result means that there is no such row; this is unambiguous only as
// long as no table has an empty second column.
QString lookup(const KeyPair *begin, const KeyPair *end, const QString &key)
{
    for (const KeyPair *pair = begin; pair != end; ++pair)
        if (key == QLatin1String(pair->from))
            return QString::fromLatin1(pair->to);
    return {};
}

// Takes the row count from the array's type, so a table can grow without a count or an end marker
// to keep in step.
template <std::size_t N> QString lookup(const KeyPair (&table)[N], const QString &key)
{
    return lookup(table, table + N, key);
}

// A container's creation time ("2023-07-04T09:05:30.000000Z") as the date's standard description in
// UTC ("2023-07-04 09:05:30 +0000"); other texts unchanged.
QString creationTimeText(const QString &value)
{
    QDateTime dateTime = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!dateTime.isValid())
        dateTime = QDateTime::fromString(value, Qt::ISODate);
    // A text without a zone, such as "2023-07-04", parses as local time. Converting it would make
    // the stored text depend on the time zone of the machine, so it is kept as it is, like a text
    // that does not parse at all, such as "2019".
    if (!dateTime.isValid() || dateTime.timeSpec() == Qt::LocalTime)
        return value;
    // The suffix can be fixed text because toUTC() has already shifted the clock:
    // "2023-07-04T09:05:30+02:00" becomes "2023-07-04 07:05:30 +0000". Fractions of a second are
    // dropped by the pattern.
    return dateTime.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

// Goes back from libavformat's name to the frame identifier, which is what the key hash is indexed
// by. "date" cannot be a table row because its frame depends on the ID3 version. A name without a
// row comes back unchanged, so "TKEY" stays "TKEY" and the hash decides whether it is known.
QString id3FrameFor(const QString &libavKey, int id3Version)
{
    if (libavKey == u"date")
        return id3Version >= 4 ? QStringLiteral("TDRC") : QStringLiteral("TYER");
    // The name carries a language at its end, as in "lyrics-eng", so a table row with an exact
    // name would miss it.
    if (libavKey.startsWith(u"lyrics"))
        return QStringLiteral("USLT");
    const QString renamed = lookup(libavToId3, libavKey);
    return renamed.isEmpty() ? libavKey : renamed;
}

// libavformat merges the year, date and time frames of ID3 2.2 and 2.3 (TYER "2019", TDAT "1205", TIME
// "1020") into one "date" ("2019-05-12 10:20"); each frame gets its own text back. Any other tag is one
// frame as it is.
QList<QPair<QString, QString>> id3FramesFor(const QString &libavKey, const QString &text, int id3Version)
{
    // The optional groups are nested: month and day come together, and hour and minute only after
    // them. "2019", "2019-05-12" and "2019-05-12 10:20" match, while "2019-05" does not.
    static const QRegularExpression merged(QStringLiteral("^(\\d{4})(?:-(\\d{2})-(\\d{2})(?: (\\d{2}):(\\d{2}))?)?$"));
    if (libavKey == u"date" && id3Version < 4) {
        const QRegularExpressionMatch match = merged.match(text);
        if (match.hasMatch()) {
            QList<QPair<QString, QString>> frames{{QStringLiteral("TYER"), match.captured(1)}};
            // A group that took no part in the match has length 0, and its frame is then left out
            // instead of being filed empty. TDAT puts the day before the month, so group 3 comes
            // first: "2019-05-12" gives "1205".
            if (match.capturedLength(2) > 0)
                frames.append({QStringLiteral("TDAT"), match.captured(3) + match.captured(2)});
            // Group 4 can only be filled when the date groups are, so TIME never appears without
            // TDAT.
            if (match.capturedLength(4) > 0)
                frames.append({QStringLiteral("TIME"), match.captured(4) + match.captured(5)});
            return frames;
        }
    }
    // A date before version 2.4 that the pattern does not match also ends here, and is filed whole
    // under TYER.
    return {{id3FrameFor(libavKey, id3Version), text}};
}

} // namespace

// Every character is copied in lower case, and an underscore is put before a capital that begins a
// word. The first character never gets one. A capital after an existing underscore gets no second
// one, since '_' counts as neither a letter nor a digit.
QString snakeCaseWords(const QString &name)
{
    QString result;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isUpper() && i > 0) {
            const QChar previous = name[i - 1];
            const bool afterLowerOrDigit = previous.isLower() || previous.isDigit();
            const bool endsCapitalRun = previous.isUpper() && i + 1 < name.size() && name[i + 1].isLower();
            if (afterLowerOrDigit || endsCapitalRun)
                result += u'_';
        }
        result += c.toLower();
    }
    return result;
}

AVKitHelper &AVKitHelper::shared()
{
    // The language runs this initializer once, even when several threads arrive together. The
    // object is not deleted, so it can still be used while other static objects are destroyed at
    // exit.
    static AVKitHelper *instance = new AVKitHelper;
    return *instance;
}

AVKitHelper::AVKitHelper()
{
    // This is the same test that supports() applies to a path's format. The two must stay alike,
    // or the list would offer extensions that valuesFor() turns away.
    m_supportedFileExtensions =
        fileFormatExtensions([](const FileFormat &format) { return format.readBy(movieReader); });
    // The three loops fill one hash. Common keys are written in lower or mixed case and frame
    // identifiers in capitals, with three characters for version 2.2 and four for the later ones,
    // so no loop overwrites another's entries. A new row must keep to this, because insert()
    // replaces silently.
    for (const KeyPair &pair : commonKeys)
        m_stringValueKeys.insert(QString::fromLatin1(pair.from), QString::fromLatin1(pair.to));
    for (const KeyPair &pair : id3v22Keys)
        m_stringValueKeys.insert(QString::fromLatin1(pair.from), QString::fromLatin1(pair.to));
    // Here the identifier is in the second column, so pair.to becomes the hash key. {"AlbumTitle",
    // "TALB"} has no exception and gives TALB the key "id3_album_title", the same one that TAL has
    // in the version 2.2 table.
    for (const KeyPair &pair : id3Frames) {
        const QString name = QString::fromLatin1(pair.from);
        QString storeKey = lookup(id3FrameExceptions, name);
        if (storeKey.isEmpty())
            storeKey = QStringLiteral("id3_") + snakeCaseWords(name);
        m_stringValueKeys.insert(QString::fromLatin1(pair.to), storeKey);
    }
}

// One tag can be filed under several keys. In a file with an ID3 version, "title" gives both
// "av_title" and "id3_title_description", and "lyrics-eng" gives both "id3_unsynchronized_lyric"
// and "av_lyrics". Tags that no table knows are left out, so the result can be empty.
std::vector<ReaderValue> AVKitHelper::extract(const MediaFacts &facts) const
{
    std::vector<ReaderValue> values;
    // Keeps at most one entry for a key. "date" and "creation_time" both lead to
    // "av_creation_date", for example, and the one that comes later in the metadata stays. A
    // replaced key moves to the end of the list.
    const auto file = [&values](const QString &key, const QString &text) {
        // A later item for the same key replaces the earlier one, as it would in the store.
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (it->key == key) {
                // The loop has to stop after this, because erase() invalidates the iterator; there
                // is no second entry to look for.
                values.erase(it);
                break;
            }
        }
        values.push_back({key, text});
    };

    // Common items.
    for (const auto &[libavKey, text] : facts.metadata) {
        // Works on a copy, since only the lookup wants the prefix gone. The 20 below is the length
        // of "com.apple.quicktime." and has to change with it.
        QString key = libavKey;
        if (key.startsWith(u"com.apple.quicktime."))
            key = key.mid(20);
        // The way to the store key takes two steps: "album" becomes the common key "albumName",
        // and the hash turns that into "av_album". A tag without a common key is passed over
        // without a message here, as the frame pass may still know it.
        const QString commonKey = lookup(libavToCommon, key);
        if (commonKey.isEmpty())
            continue;
        const QString storeKey = m_stringValueKeys.value(commonKey);
        if (storeKey.isEmpty())
            continue;
        // Only these two keys are rewritten as a UTC description. "date" leads to the same store
        // key but is filed as it came.
        file(storeKey, key == u"creation_time" || key == u"creationdate" ? creationTimeText(text) : text);
    }

    // ID3 frames.
    if (facts.id3Version > 0) {
        // Goes through the same tags again, now as frames. With ID3 version 3 a "date" of
        // "2019-05-12" files "id3_year" as "2019" and "id3_date" as "1205", beside the
        // "av_creation_date" of the first pass.
        for (const auto &[libavKey, libavText] : facts.metadata) {
            for (auto [frame, text] : id3FramesFor(libavKey, libavText, facts.id3Version)) {
                // An identifier of three characters may come padded to four with a NUL. The hash
                // holds "TT2" without it, so the padding has to go before the lookup.
                if (frame.endsWith(QChar(0)))
                    frame.truncate(3);
                const QString storeKey = m_stringValueKeys.value(frame);
                if (!storeKey.isEmpty()) {
                    file(storeKey, text);
                } else {
                    // A diagnostic for the developer, behind the logging switch; never on standard output.
                    ov_log("key not recognized: %s, value %s", qUtf8Printable(frame), qUtf8Printable(text));
                }
            }
        }
    }

    // Lyrics.
    for (const auto &[libavKey, text] : facts.metadata)
        if (libavKey == u"lyrics" || libavKey.startsWith(u"lyrics-"))
            if (!text.isEmpty())
                file(lyricsKey, text);
    return values;
}

bool AVKitHelper::supports(const QString &path) const
{
    const FileFormat *format = fileFormatOfPath(path);
    // The format pointer is null for a path of no known format, so it is tested before it is used.
    return format && format->readBy(movieReader);
}

std::vector<ReaderValue> AVKitHelper::valuesFor(const QString &path) const
{
    // Turns other files away before readMediaFacts() is called on them.
    if (!supports(path))
        return {};
    QString problem;
    const std::optional<MediaFacts> facts = readMediaFacts(path, false, &problem);
    if (!facts) {
        // A message is logged only when the reader gave one. In either case the caller gets an
        // empty list, and cannot tell a failed read from a file without known tags.
        if (!problem.isEmpty())
            systemLog(problem);
        return {};
    }
    return extract(*facts);
}

} // namespace varnelle
