#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace varnelle::test {

class TempDir;

// Small real files made by other tools (ImageMagick, heif-enc, ffmpeg), given a known set of tags by
// exiftool. They are made once per build tree and shared by every test program that asks for them; a test
// works on its own copy.
struct MediaFixture {
    const char *name;  // "photo.jpg", ... (also the file name in the shared folder)
    bool isMovie;      // dates live in QuickTime and XMP rather than EXIF
};

// photo.jpg, photo.tif, photo.png, photo.heic, movie.mp4, movie.mov
const std::vector<MediaFixture> &mediaFixtures();

// A JPEG that also carries an ICC colour profile.
inline constexpr const char *profileFixtureName = "profile.jpg";

// The shared original (never change it); fails the current test when the fixtures cannot be made.
QString fixturePath(const QString &name);

// A copy of a fixture in `dir`, named `as` (default: the fixture's own name); empty on failure.
QString copyFixture(const QString &name, const TempDir &dir, const QString &as = {});

// Everything exiftool reads from a file, as "Group1:Tag" -> value (numbers unconverted; repeated keys
// joined with " | "). The File, System, ExifTool and Composite groups are left out.
QMap<QString, QString> exiftoolTags(const QString &path);

// What a run that sets the shooting date of the photos (all in one folder, in list order) to `date` left
// when it ended early: how many photos, from the first on, have the date. Every later one must still be
// `original` byte for byte; a test failure names each that is not.
int photosDatedBeforeTheRest(const QStringList &photos, const QString &date, const QByteArray &original);

// A tiny MPEG-4 movie `name` in `dir` whose last box, the movie box, says size 0 ("to the end of the
// file"), as some cameras write it; empty (with a test failure) when it cannot be made.
QString makeMovieWithAnOpenEndedMovieBox(const TempDir &dir, const QString &name = QStringLiteral("movie.mp4"));

// A tiny MPEG-4 movie `name` in `dir` made by ffmpeg, with one bit of the type of its media header box
// flipped ("mdhd" reads "ldhd"): players still open it, and ExifTool writes its content creation date but
// finds no media create date to write. Empty (with a test failure) when it cannot be made.
QString makeMovieWithADamagedMediaHeader(const TempDir &dir, const QString &name = QStringLiteral("movie.mp4"));

// A small MPEG-4 movie made by ffmpeg from one of its generated sources, with a QuickTime creation time
// when one is given ("2019-06-07T08:09:10Z"); false (and a test failure) when ffmpeg fails.
bool makeMovie(const QString &path, const std::optional<QString> &creationTimeIso = std::nullopt,
               const QString &source = QStringLiteral("color=c=blue:s=32x32:d=0.2"));

// Loads a Perl module into every script started while the hook lives (through PERL5OPT), to make a script
// misbehave at a chosen moment. The module finds the marker file's name in $VARNELLE_TEST_MARKER.
class ScriptHook {
public:
    // `code` is the module's text, declaring `package <moduleName>;`.
    ScriptHook(const QString &moduleName, const QByteArray &code);
    ~ScriptHook();
    ScriptHook(const ScriptHook &) = delete;
    ScriptHook &operator=(const ScriptHook &) = delete;

    QString markerPath() const;
    // The marker's text once a script has written it (the module renames it into place when complete);
    // empty when none appeared within a minute.
    QByteArray waitForMarker() const;

private:
    std::unique_ptr<TempDir> m_dir;
};

// A module for ScriptHook: when a script is about to rename its finished temporary file over the original
// (the worst moment to lose it), it writes its process id to the marker and waits to be ended.
extern const char *const pauseBeforeRenameModule;

} // namespace varnelle::test
