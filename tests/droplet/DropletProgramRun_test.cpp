// The built droplet program itself: what it loads, what its log lines look like, and how it reads the
// main program's settings domain when that file is damaged or no file at all.
#include "droplet/DropletSettings.h"
#include "droplet/core/DropletProgram.h"
#include "droplet/core/DropletSettingsFile.h"
#include "droplet/core/Sha256.h"
#include "platform/BuildSettings.h"
#include "platform/FilePath.h"
#include "platform/defaults/PropertyList.h"
#include "platform/defaults/UserDefaults.h"

#include "support/QtTestHelpers.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace varnelle;
using namespace varnelle::test;

namespace {

struct ProgramRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program with arguments as exact bytes; its output and errors go to files read afterwards.
ProgramRun runProgramWithBytes(const std::vector<std::string> &command, const TempDir &dir)
{
    ProgramRun run;
    const QByteArray outPath = nativePath(dir.filePath(QStringLiteral("run.out")));
    const QByteArray errPath = nativePath(dir.filePath(QStringLiteral("run.err")));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char *> argv;
    for (const std::string &argument : command)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return run;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = fileBytes(pathFromNative(outPath));
    run.err = fileBytes(pathFromNative(errPath));
    return run;
}

QVariantMap runnableDropletSettings(const QString &domain)
{
    QVariantMap settings = droplet::makeDropletSettings(
        {{QStringLiteral("composite actions array"), QVariantList{}}}, {}, QStringLiteral("/bin/true"), domain);
    return settings;
}

} // namespace

// The droplet program's start is on every droplet run's path: it loads no Qt library and no ICU, not even
// through another library.
TEST(DropletProgramBinary, LoadsNoQtLibrary)
{
    TempDir dir;
    EnvironmentScope trace("LD_TRACE_LOADED_OBJECTS", "1");
    const ProgramRun run = runProgramWithBytes({VARNELLE_DROPLET_PROGRAM}, dir);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("libplist")) << run.out.toStdString();
    for (const char *library : {"libQt6", "libicu", "libglib"})
        EXPECT_FALSE(run.out.contains(library)) << library << " in:\n" << run.out.toStdString();
}

// Its log lines read as the main program's: local time to the millisecond, its name and number, the text,
// with bytes that are not UTF-8 shown as "?"; the main program's "loggerIsOn" switches the diagnostic
// lines off. Either way the program recorded by the main program is started with the run.
TEST(DropletProgramBinary, LogLinesAndTheLoggingSwitch)
{
    for (const bool loggerIsOn : {true, false}) {
        SCOPED_TRACE(loggerIsOn ? "logging on" : "logging off");
        TempDir dir;
        TempDir config;
        EnvironmentScope configScope("XDG_CONFIG_HOME", QFile::encodeName(config.path()).constData());
        const QString appId = QString::fromUtf8(build::appId);
        UserDefaults host(UserDefaults::domainFilePath(appId));
        ASSERT_TRUE(host.setValues({{QStringLiteral("location"), QStringLiteral("/bin/true")},
                                    {QStringLiteral("loggerIsOn"), loggerIsOn}}));
        const QByteArray folder = nativePath(dir.path()) + "/odd\xff name";
        ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
        const QByteArray settingsPath = folder + "/Settings.plist";
        ASSERT_TRUE(writeFile(pathFromNative(settingsPath), xmlPropertyListData(runnableDropletSettings(appId))));

        const ProgramRun run = runProgramWithBytes(
            {VARNELLE_DROPLET_PROGRAM, "--settings", settingsPath.toStdString(), "--", "-dash.jpg"}, dir);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        if (!loggerIsOn) {
            EXPECT_EQ(run.err, QByteArray());
            continue;
        }
        const QList<QByteArray> lines = run.err.trimmed().split('\n');
        const QRegularExpression prefix(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} varnelle-droplet\\[\\d+\\] "));
        for (const QByteArray &line : lines)
            EXPECT_TRUE(prefix.match(QString::fromUtf8(line)).hasMatch()) << line.toStdString();
        const QString shownPath = QString::fromUtf8(nativePath(dir.path()) + "/odd? name/Settings.plist");
        EXPECT_TRUE(run.err.contains(("] About to run main application with settings: " + shownPath + "\n").toUtf8()))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("] location: /bin/true\n")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("] launching host application\n")) << run.err.toStdString();
    }
}

// The main program's settings domain as the droplet program finds it: a file that does not parse is set
// aside as the settings store sets it aside (and the droplet goes on as without a record); anything
// that is no regular file is left alone and not read.
TEST(DropletProgram, ReadsADamagedOrStrangeHostDomainAsTheSettingsStoreDoes)
{
    static int counter = 0;
    struct Row {
        const char *name;
        std::function<bool(const QByteArray &path)> make;
        bool setAside;
        mode_t typeAfter; // what is at the domain path afterwards (0: nothing)
    };
    const Row rows[] = {
        {"not a property list", [](const QByteArray &path) { return writeFile(pathFromNative(path), "<plist><dict>"); },
         true, 0},
        {"no dictionary", [](const QByteArray &path) { return writeFile(pathFromNative(path), xmlPropertyListData(QVariantList{})); },
         true, 0},
        {"a pipe", [](const QByteArray &path) { return ::mkfifo(path.constData(), 0600) == 0; }, false, S_IFIFO},
        {"missing", [](const QByteArray &) { return true; }, false, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const QString domain = QStringLiteral("org.example.DamagedHost%1").arg(++counter);
        const QByteArray domainFile = nativePath(UserDefaults::domainFilePath(domain));
        ASSERT_TRUE(QDir().mkpath(pathFromNative(domainFile.left(domainFile.lastIndexOf('/')))));
        ASSERT_TRUE(row.make(domainFile));
        const QString settingsPath = dir.filePath(QStringLiteral("Settings.plist"));
        ASSERT_TRUE(writeFile(settingsPath, xmlPropertyListData(runnableDropletSettings(domain))));

        std::vector<std::string> launched;
        droplet::DropletEnvironment environment;
        environment.showCriticalAlert = [](const std::string &title, const std::string &) { ADD_FAILURE() << title; };
        environment.launch = [&launched](const std::string &program, const std::vector<std::string> &, const std::string &, int) {
            launched.push_back(program);
            return true;
        };
        environment.mainProgram = "/bin/true";
        environment.hostDomain = domain.toStdString();
        environment.socketTimeoutMs = 500;
        droplet::MainController controller(nativePath(settingsPath).toStdString(), environment);
        EXPECT_EQ(controller.openHostAndSendData(), 0);
        EXPECT_EQ(launched, std::vector<std::string>{"/bin/true"});

        struct stat status {};
        const bool present = ::lstat(domainFile.constData(), &status) == 0;
        EXPECT_EQ(present ? status.st_mode & S_IFMT : 0u, row.typeAfter);
        const QStringList asides = QDir(pathFromNative(domainFile.left(domainFile.lastIndexOf('/'))))
                                       .entryList({pathFromNative(domainFile.mid(domainFile.lastIndexOf('/') + 1)) + QStringLiteral(".damaged-*")});
        EXPECT_EQ(asides.size(), row.setAside ? 1 : 0) << asides.join(QLatin1Char(' ')).toStdString();
        if (present && S_ISFIFO(status.st_mode))
            ::unlink(domainFile.constData());
    }
}

// The droplet program names the main program's socket with its own SHA-256: the names agree only when
// the digests do, at the block boundaries too.
TEST(HandOverMessage, SocketNamesUseTheSameDigestInBothPrograms)
{
    for (const int size : {0, 1, 55, 56, 63, 64, 65, 119, 1000}) {
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 37 + 11) & 0xff);
        EXPECT_EQ(plain::sha256Hex(bytes.toStdString()),
                  QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString())
            << size;
    }
}

// The droplet program measures the host settings for the 1 MiB limit on its own parsed tree; the main
// program measures them as it stores them. Both must come to the same size, whatever the file holds:
// dates written to the minute with blanks after, keys out of order, data, numbers and nesting.
TEST(DropletProgram, HostSettingsAreMeasuredAsTheMainProgramStoresThem)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("Settings.plist"));
    const QByteArray file = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
 <key>Droplet Settings</key><dict><key>location key</key><string>x</string></dict>
 <key>Host Application Settings</key><dict>
  <key>zeta</key><array><real>1.5</real><real>-0.1</real><integer>-42</integer><true/><false/></array>
  <key>composite action</key><dict><key>when</key><date>2019-04-05T06:07Z 
</date>
   <key>café</key><string>a &amp; b &lt;c&gt; ü</string><key>old</key><date>0042-01-01T00:00:00Z</date></dict>
  <key>blob</key><data>AAECAwQFBgcICQ==</data>
  <key>deep</key><array><array><dict><key>k</key><array/></dict></array></array>
 </dict>
</dict></plist>
)";
    ASSERT_TRUE(writeFile(path, file));
    const droplet::SettingsFileRead plainRead = droplet::readSettingsFile(nativePath(path).toStdString());
    ASSERT_TRUE(plainRead.settings.root) << plainRead.error;
    const std::string measured = plain::xmlWithDates(
        plain::dictionaryItem(plainRead.settings.node(), "Host Application Settings"), plainRead.settings.dateMarker);
    const droplet::ReadSettings read = droplet::readDropletSettings(path);
    ASSERT_TRUE(read.settings);
    const QByteArray stored = xmlPropertyListData(read.settings->value(QStringLiteral("Host Application Settings")));
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(measured.size(), std::size_t(stored.size())) << measured << "\n---\n" << stored.toStdString();
    EXPECT_TRUE(stored.contains("<date>2019-04-05T06:07:00Z</date>")) << stored.toStdString();
}

// Droplet settings files made to break or exhaust the reader, given to the built program (a copy of it, with
// an alert program beside it that notes its title): each is refused with the "no settings" alert (the one
// of 1,000,000 references reads, and lacks the droplet's settings), and the program ends by itself, not by
// a signal.
TEST(DropletProgramBinary, SettingsThatWouldExhaustTheReaderAreRefusedWithItsAlert)
{
    struct Row {
        const char *name;
        QByteArray contents;
    };
    const QByteArray head = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Droplet Settings</key>";
    const Row rows[] = {
        {"arrays opened by tags whose attribute holds \"/>\", 250,000 deep",
         head + QByteArray("<array a=\"/>\">").repeated(250000) + "</dict></plist>"},
        {"600,000 keys", propertyListWithKeys(600000)},
        {"\"&;\" in a text", head + "<dict><key>name</key><string>Tom &; Jerry</string></dict></dict></plist>"},
        {"\"&;\" in a key", head + "<dict><key>&;</key><string>x</string></dict></dict></plist>"},
        {"a text of 1,000,000 references (5 MB)",
         head + "<dict><key>name</key><string>" + QByteArray("&#60;").repeated(1000000) + "</string></dict></dict></plist>"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        TempDir config;
        EnvironmentScope configScope("XDG_CONFIG_HOME", QFile::encodeName(config.path()).constData());
        const QString program = dir.filePath(QStringLiteral("varnelle-droplet"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VARNELLE_DROPLET_PROGRAM), program));
        const QString alert = dir.filePath(QStringLiteral("varnelle-droplet-alert"));
        ASSERT_TRUE(writeFile(alert, "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"$(dirname \"$0\")/alert.txt\"\nexit 1\n"));
        ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_TRUE(QFile::setPermissions(alert, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString settingsPath = dir.filePath(QStringLiteral("Settings.plist"));
        ASSERT_TRUE(writeFile(settingsPath, row.contents));

        const ProgramRun run = runProgramWithBytes(
            {nativePath(program).toStdString(), "--settings", nativePath(settingsPath).toStdString(), "--", "a.jpg"}, dir);
        EXPECT_EQ(run.status, 1) << run.err.toStdString();
        EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("alert.txt"))), "No settings found in droplet bundle\n")
            << run.err.right(2000).toStdString();
    }
}
