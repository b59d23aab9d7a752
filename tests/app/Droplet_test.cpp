#include "ApplyTestSupport.h"

#include "../droplet/DropletTestSupport.h"

#include "app/AppDelegate.h"
#include "core/actions/BaseAction.h"
#include "core/actions/CompositeAction.h"
#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"
#include "core/model/DataModel.h"
#include "droplet/DropletSettings.h"
#include "droplet/HandOverMessage.h"
#include "news/NewsFolders.h"
#include "news/NewsHuskFacade.h"
#include "platform/Log.h"
#include "views/dialogs/GenericDontShowAgainDialogController.h"
#include "views/perform/PerformSheet.h"
#include "views/main/GlobalSettingsView.h"
#include "views/preview/PreviewTableDataSource.h"
#include "platform/defaults/PropertyList.h"
#include "platform/defaults/UserDefaults.h"

#include "support/ScriptedAlerts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QFileDialog>
#include <QImage>
#include <QPixmap>
#include <QLineEdit>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <csignal>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cstring>

using namespace varnelle;
using namespace varnelle::test;

namespace {

const QString appId = QString::fromUtf8(build::appId);
const QString actionsKey = QStringLiteral("actions");
const QString compositeKey = QStringLiteral("composite action");
const QString handOverKey = QStringLiteral("droplet settings");
const QStringList userKeys{actionsKey, compositeKey, QStringLiteral("main window position x"),
                           QStringLiteral("main window position y")};

// The "modification date" action's parameters for a fixed date, contradictions resolved without asking.
QVariantMap june2015Parameters()
{
    return dateParameters(QDate(2015, 6, 15), QTime(12, 0), true, true, 1);
}
const std::int64_t june2015Noon = utcSeconds(2015, 6, 15, 12, 0, 0);

// Picks "modification date" in the window, as the user does, and gives it the June 2015 parameters.
bool selectJune2015ModificationDate(MainController &controller)
{
    selectAction(controller, "modification date");
    const ActionPtr action = controller.compositeAction()->getCurrentAction();
    if (!action || action->actionName() != QLatin1String("modification date"))
        return false;
    const QVariantMap parameters = june2015Parameters();
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it)
        dynamic_cast<BaseAction &>(*action).setParameterValue(it.value(), it.key());
    return true;
}

// The user's own settings, as a sentinel that a droplet must leave alone.
QVariantMap userSettings()
{
    return {{actionsKey, QVariantMap{{QStringLiteral("both dates"), QVariantMap{{QStringLiteral("year"), qint64(1999)}}}}},
            {compositeKey, compositeOfOne(QStringLiteral("both dates"), {{QStringLiteral("year"), qint64(1999)}})},
            {QStringLiteral("main window position x"), 123.0},
            {QStringLiteral("main window position y"), 456.0}};
}

void expectUserSettingsUnchanged(UserDefaults &store)
{
    store.synchronize();
    const QVariantMap expected = userSettings();
    for (const QString &key : userKeys)
        EXPECT_TRUE(propertyListValuesEqual(store.storedObject(key), expected.value(key))) << key.toStdString();
}

bool allModifiedAt(const QStringList &paths, std::int64_t seconds)
{
    for (const QString &path : paths) {
        struct stat info {};
        if (::stat(nativePath(path).constData(), &info) != 0 || info.st_mtim.tv_sec != seconds)
            return false;
    }
    return true;
}

// Processes (other than `except`) whose settings folder is `config`: the main program a droplet started,
// found through their environment.
QList<qint64> processIdsUsing(const QString &config, qint64 except = 0)
{
    const QByteArray wanted = QByteArray("XDG_CONFIG_HOME=") + QFile::encodeName(config);
    QList<qint64> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == except || pid == QCoreApplication::applicationPid())
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(entry));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(wanted))
            found << pid;
    }
    return found;
}

int processesUsing(const QString &config, qint64 except = 0)
{
    return int(processIdsUsing(config, except).size());
}

// The main program as the user has it open: started with its window in the settings folder of
// `environment`, listening for later launches and droplets once constructed (see `listening`); killed at
// the end.
struct OpenMainProgram {
    OpenMainProgram(const QProcessEnvironment &environment, const QString &domainFile, const QString &errorLog)
    {
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(errorLog, QIODevice::Append);
        process.start(QStringLiteral(VARNELLE_PROGRAM), {});
        if (!process.waitForStarted(10000))
            return;
        const QString serverName = [&] {
            const QByteArray runtime = QFile::encodeName(environment.value(QStringLiteral("XDG_RUNTIME_DIR")));
            std::optional<EnvironmentScope> runtimeScope;
            if (!runtime.isEmpty())
                runtimeScope.emplace("XDG_RUNTIME_DIR", runtime.constData());
            return handover::serverNameForSettingsFile(domainFile);
        }();
        listening = waitUntil(
            [&] {
                QLocalSocket probe;
                probe.connectToServer(serverName);
                return probe.waitForConnected(200);
            },
            30000);
    }
    ~OpenMainProgram()
    {
        process.kill();
        process.waitForFinished(10000);
    }
    OpenMainProgram(const OpenMainProgram &) = delete;
    OpenMainProgram &operator=(const OpenMainProgram &) = delete;
    QProcess process;
    bool listening = false;
};

// Every 10 ms while `timer` runs, `step` plays the user at the save panel that is up.
void atTheSavePanel(QTimer &timer, const std::function<void(QFileDialog *)> &step)
{
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [step] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *panel = qobject_cast<QFileDialog *>(top);
            if (panel && panel->isVisible() && panel->objectName() == QLatin1String("saveDropletPanel"))
                step(panel);
        }
    });
    timer.start();
}

// Plays the user at the save panel: chooses the name and presses Save.
struct ScriptedSavePanel {
    explicit ScriptedSavePanel(QString chosen) : path(std::move(chosen))
    {
        atTheSavePanel(timer, [this](QFileDialog *panel) {
            title = panel->windowTitle();
            // The panel loads a folder in the background and clears the typed name when it is done, so
            // the name is typed (again) until the panel takes it; a name it never takes ends in Cancel.
            if (++attempts > 200) {
                QMetaObject::invokeMethod(panel, "reject");
                return;
            }
            if (panel != lastPanel) {
                lastPanel = panel;
                ++shown;
            }
            const QFileInfo target(path);
            if (QDir(panel->directory()).absolutePath() != target.absolutePath()) {
                panel->setDirectory(target.absolutePath());
                return;
            }
            if (auto *field = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")); field && typesName) {
                // As the user types it, keys and all.
                field->setFocus();
                field->clear();
                QTest::keyClicks(field, target.fileName());
            } else {
                panel->selectFile(target.fileName());
            }
            QMetaObject::invokeMethod(panel, "accept");
        });
    }
    QString path;
    bool typesName = false; // typed into the name field, not selected
    QString title;
    int shown = 0;
    int attempts = 0;
    QPointer<QFileDialog> lastPanel;
    QTimer timer;
};

// Stands in for the save panel while it lives: each time the program asks where to save a droplet, the user
// chooses `path`.
struct ChosenDropletLocation {
    explicit ChosenDropletLocation(QString chosen) : path(std::move(chosen))
    {
        MainController::setDropletLocationChooser([this](QWidget *) {
            ++asked;
            return path;
        });
    }
    ~ChosenDropletLocation() { MainController::setDropletLocationChooser(nullptr); }
    ChosenDropletLocation(const ChosenDropletLocation &) = delete;
    ChosenDropletLocation &operator=(const ChosenDropletLocation &) = delete;
    QString path;
    int asked = 0;
};

// Runs the event loop until the program quits (true) or the limit passes (false).
bool runUntilQuit(int limitMs)
{
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    fallback.start(limitMs);
    return QCoreApplication::exec() == 0;
}

// A droplet built as the window builds one, for a start that is given its settings file.
QString makeDroplet(const QString &folder, const QString &action, const QVariantMap &parameters,
                    const QVariantMap &globalSettings = {{QStringLiteral("processFiles"), qint64(1)}})
{
    const QString droplet = folder + QStringLiteral("/Droplet");
    const QVariantMap settings = droplet::makeDropletSettings(compositeOfOne(action, parameters), globalSettings,
                                                              QStringLiteral(VARNELLE_PROGRAM), appId);
    EXPECT_TRUE(droplet::buildDroplet(droplet, settings, QStringLiteral(VARNELLE_DROPLET_PROGRAM)).isEmpty());
    return droplet + QStringLiteral("/Settings.plist");
}

std::unique_ptr<RunningApplication> startForDroplet(MainController::DropletLaunch launch, const QString &settingsPath,
                                                    const QStringList &files = {})
{
    LaunchRequest request;
    request.dropletLaunch = int(launch);
    request.dropletSettingsPath = settingsPath;
    request.files = files;
    return startApplication(request);
}

// Every widget made while it lives (each posts itself a polish request when made) and every widget alive
// when the progress sheet shows or when asked: the parts of the main window that a droplet run never
// needs are collected by class. The sheet is drawn as it shows.
struct WindowPartsWatch : QObject {
    WindowPartsWatch() { qApp->installEventFilter(this); }
    ~WindowPartsWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PolishRequest)
            note(watched);
        if (event->type() == QEvent::Show && watched->inherits("varnelle::PerformWindow")) {
            ++sheetsShown;
            lookAtLiveWidgets();
            sheetImage = static_cast<QWidget *>(watched)->grab();
        }
        return false;
    }
    void lookAtLiveWidgets()
    {
        for (QWidget *widget : QApplication::allWidgets())
            note(widget);
    }
    void note(QObject *object)
    {
        for (const char *part : {"QMainWindow", "QMenuBar", "varnelle::InfoPaneView", "varnelle::DragAndDropTableView",
                                 "varnelle::GlobalSettingsView", "varnelle::ParameterArea", "QComboBox"})
            if (object->inherits(part) && !windowParts.contains(QLatin1String(part)))
                windowParts << QLatin1String(part);
    }
    QStringList windowParts;
    int sheetsShown = 0;
    QPixmap sheetImage;
};

// More than one colour: something was drawn on the background.
bool hasDrawing(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

} // namespace

// Saved from the running window, then run as a desktop runs its launcher: first with the main program not
// running (the droplet program starts it; it processes the files without its window and quits), then with
// it running (it takes the run over its socket and runs it at once). The dates are read back from disk,
// and the user's own settings are the same afterwards.
TEST(DropletEndToEnd, SavedFromTheWindowRunsOnRealFiles)
{
    TempDir home;
    EnvironmentScope homeScope("HOME", QFile::encodeName(home.path()).constData());
    EnvironmentScope programScope("VARNELLE_DROPLET_PROGRAM", VARNELLE_DROPLET_PROGRAM);
    ScriptedAlerts alerts; // "About Droplets": Save Droplet

    std::unique_ptr<RunningApplication> app = startApplication(QStringList());
    ASSERT_TRUE(spinUntil([&] { return app->controller && app->controller->hasFinishedInitializing(); }, 30000));
    MainController &controller = *app->controller;
    ASSERT_TRUE(selectJune2015ModificationDate(controller));

    ScriptedSavePanel panel(home.filePath(QStringLiteral("Photo Dates.app")));
    controller.createDropletButton()->click();
    EXPECT_EQ(panel.shown, 1);
    EXPECT_EQ(panel.title, QStringLiteral("Save Droplet"));
    EXPECT_TRUE(alerts.titles().contains(QStringLiteral("About Droplets"))) << alerts.titles().join(QLatin1Char('|')).toStdString();

    // The folder: its settings file with the shared keys, and a launcher the desktop accepts.
    const QString droplet = home.filePath(QStringLiteral("Photo Dates"));
    const QString settingsPath = droplet + QStringLiteral("/Settings.plist");
    const droplet::ReadSettings read = droplet::readDropletSettings(settingsPath);
    ASSERT_TRUE(read.settings) << read.error.toStdString();
    const QVariantMap own = read.settings->value(QStringLiteral("Droplet Settings")).toMap();
    EXPECT_EQ(own.value(QStringLiteral("location key")).toString(), appId);
    EXPECT_EQ(own.value(QStringLiteral("temporary settings key")).toString(), handOverKey);
    EXPECT_EQ(own.value(QStringLiteral("default location")).toString(), QCoreApplication::applicationFilePath());
    const QVariantMap host = read.settings->value(QStringLiteral("Host Application Settings")).toMap();
    EXPECT_TRUE(host.value(QStringLiteral("global settings")).canConvert<QVariantMap>());
    const QVariantList entries = host.value(compositeKey).toMap().value(QStringLiteral("composite actions array")).toList();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].toMap().value(QStringLiteral("action name")).toString(), QStringLiteral("modification date"));
    EXPECT_EQ(entries[0].toMap().value(QStringLiteral("action parameter list")).toMap().value(QStringLiteral("year")).toLongLong(), 2015);
    const QString launcher = droplet + QStringLiteral("/Photo Dates.desktop");
    QByteArray out, err;
    EXPECT_EQ(runProgram(QStringLiteral("desktop-file-validate"), {launcher}, &out, &err), 0) << err.toStdString();
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();

    // The user's own settings folder for the runs: the main program recorded where it lives (as every
    // launch does), and the user's settings are there to be left alone.
    TempDir config;
    ASSERT_TRUE(QDir().mkpath(config.filePath(QStringLiteral("varnelle"))));
    const QString domainFile = config.filePath(QStringLiteral("varnelle/") + appId + QStringLiteral(".plist"));
    UserDefaults store(domainFile);
    QVariantMap initial = userSettings();
    initial.insert(QStringLiteral("location"), QStringLiteral(VARNELLE_PROGRAM));
    ASSERT_TRUE(store.setValues(initial));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A runtime folder of the runs' own, to see that the droplet's hand-over file does not outlive it.
    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/varnelle-runtime-XXXXXX")); // short: sockets live there
    ASSERT_TRUE(runtime.isValid());
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    const auto handOverFilesLeft = [&] {
        return QDir(runtime.path()).entryList({QStringLiteral("varnelle-droplet-run-*")}, QDir::Files | QDir::System);
    };

    const QStringList files = makeNamedFiles(home.path(), {QStringLiteral("a.txt"), QStringLiteral("b c.txt"),
                                                          QStringLiteral("-starts-with-dash.txt")});
    const QStringList command = launcherCommand(launcher, files);
    ASSERT_EQ(command.value(0), QStringLiteral(VARNELLE_DROPLET_PROGRAM));
    // The programs the droplet starts inherit its output: either pipes to this test, closed as soon as the
    // droplet has ended (as when it was started from a terminal that went away; its log lines must not end
    // the run), or a log file.
    const QString log = config.filePath(QStringLiteral("droplet.log"));
    const auto runDroplet = [&](bool outputToPipes) {
        QProcess dropletProgram;
        dropletProgram.setProcessEnvironment(environment);
        if (!outputToPipes) {
            dropletProgram.setStandardOutputFile(log, QIODevice::Append);
            dropletProgram.setStandardErrorFile(log, QIODevice::Append);
        }
        dropletProgram.start(command.first(), command.mid(1));
        EXPECT_TRUE(dropletProgram.waitForFinished(30000));
        EXPECT_EQ(dropletProgram.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(dropletProgram.exitCode(), 0);
    };

    // 1. The main program is not running.
    for (const QString &file : files)
        EXPECT_TRUE(setModificationTime(file, utcSeconds(2020, 1, 2, 3, 4, 5)));
    runDroplet(true);
    EXPECT_TRUE(waitUntil([&] { return allModifiedAt(files, june2015Noon); }, 60000));
    EXPECT_TRUE(waitUntil([&] { return processesUsing(config.path()) == 0; }, 60000)) << "the main program quits";
    store.synchronize();
    EXPECT_FALSE(store.contains(handOverKey)) << "no hand-over went through the settings";
    EXPECT_EQ(handOverFilesLeft(), QStringList());
    expectUserSettingsUnchanged(store);

    // 2. The main program is running (with its window): it runs the droplet at once; nothing waits in
    // its settings for a later launch.
    OpenMainProgram open(environment, domainFile, log);
    ASSERT_TRUE(open.listening);
    QProcess &mainProgram = open.process;
    {
        // Listening for later launches and droplets needs no network library in the program.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(mainProgram.processId()));
        ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
        EXPECT_FALSE(maps.readAll().contains("libQt6Network"));
    }
    for (const QString &file : files)
        EXPECT_TRUE(setModificationTime(file, utcSeconds(2020, 1, 2, 3, 4, 5)));
    runDroplet(false);
    EXPECT_TRUE(waitUntil([&] { return allModifiedAt(files, june2015Noon); }, 60000)) << [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }();
    EXPECT_TRUE(waitUntil([&] { return processesUsing(config.path(), mainProgram.processId()) == 0; }, 60000))
        << "the droplet's run ends by itself";
    EXPECT_EQ(mainProgram.state(), QProcess::Running);
    store.synchronize();
    EXPECT_FALSE(store.contains(handOverKey));
    expectUserSettingsUnchanged(store);
}

// A droplet run in this process: the files are processed with the droplet's settings, and the program
// quits when the loop ends. Of the window nothing is made (no window, menu bar, table, info pane or action
// settings); the progress sheet is shown, on its own.
TEST(DropletRun, ProcessesWithoutTheWindowAndQuits)
{
    TimeZoneScope zone("UTC");
    TempDir dir;
    ScriptedAlerts alerts;
    const QString settingsPath = makeDroplet(dir.path(), QStringLiteral("modification date"), june2015Parameters());
    const QStringList files = makeNamedFiles(dir.path(), {QStringLiteral("one.txt"), QStringLiteral("two.txt")});
    UserDefaults::standard().setValues(userSettings());
    // With the program's log switched off, nothing names the user's files.
    setLoggerIsOn(false);
    LogCapture log;

    WindowPartsWatch watch;
    // A run this short may well end before its sheet would come up: here it comes up at once.
    PerformSheet::setShowDelay(0);
    std::unique_ptr<RunningApplication> app = startForDroplet(MainController::DropletLaunch::direct, settingsPath, files);
    EXPECT_TRUE(runUntilQuit(60000));
    PerformSheet::setShowDelay(PerformSheet::showDelayMs);
    watch.lookAtLiveWidgets();
    EXPECT_EQ(watch.sheetsShown, 1);
    EXPECT_FALSE(watch.sheetImage.isNull());
    EXPECT_TRUE(hasDrawing(watch.sheetImage)) << "the sheet is drawn, not left blank";
    EXPECT_TRUE(watch.windowParts.isEmpty()) << watch.windowParts.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(app->controller->window(), nullptr);
    EXPECT_EQ(app->controller->operationMode(), int(MainController::dropletRunMode));
    EXPECT_TRUE(allModifiedAt(files, june2015Noon));
    EXPECT_TRUE(alerts.titles().isEmpty()) << alerts.titles().join(QLatin1Char('|')).toStdString();
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(QLatin1String("one.txt")) || line.contains(QLatin1String("Settings.plist")))
            << line.toStdString();
    app->delegate->applicationShouldTerminate();
    expectUserSettingsUnchanged(UserDefaults::standard());
}

// A droplet run on many files: its sheet (up from the start here) names the item at work a few times a
// second, not once per item, and the run does no news work: nothing in the news folder is opened or
// changed, and no news setting is written.
TEST(DropletRun, ManyFilesUpdateTheSheetAFewTimesAndDoNoNewsWork)
{
    TimeZoneScope zone("UTC");
    TempDir dir;
    ScriptedAlerts alerts;
    const QString settingsPath = makeDroplet(dir.path(), QStringLiteral("modification date"), june2015Parameters());
    QStringList names;
    for (int i = 0; i < 1000; ++i)
        names << QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
    const QStringList files = makeNamedFiles(dir.path(), names);
    UserDefaults::standard().setValues(userSettings());

    // The news files an interactive launch reads and writes are there, and watched.
    const QString newsFolder = defaultSharedNewsFolder();
    ASSERT_TRUE(QDir().mkpath(newsFolder));
    for (const char *name : {"presence.json", "impressions.json", "news-database.json"}) {
        QFile file(newsFolder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(newsFolder).constData(),
                                  IN_OPEN | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO),
              0);

    PerformSheet::setShowDelay(0);
    std::unique_ptr<RunningApplication> app = startForDroplet(MainController::DropletLaunch::direct, settingsPath, files);
    EXPECT_TRUE(runUntilQuit(120000));
    PerformSheet::setShowDelay(PerformSheet::showDelayMs);
    EXPECT_TRUE(allModifiedAt(files, june2015Noon));
    EXPECT_TRUE(alerts.titles().isEmpty()) << alerts.titles().join(QLatin1Char('|')).toStdString();
    PerformWindow *sheet = app->controller->getPerformWindow();
    ASSERT_TRUE(sheet);
    const int changes = sheet->performViewController()->statusTextChanges();
    EXPECT_GT(changes, 0);
    EXPECT_LE(changes, 40) << "the status text changed " << changes << " times for 1,000 items";

    EXPECT_FALSE(app->delegate->newsHuskFacade());
    char events[4096];
    const ssize_t read = ::read(watch, events, sizeof events);
    EXPECT_LE(read, 0) << "the news folder was used by a droplet run";
    ::close(watch);
    UserDefaults::standard().synchronize();
    EXPECT_FALSE(UserDefaults::standard().storedObject(QString::fromLatin1(NewsHuskFacade::firstLaunchDateKey)).isValid());
    EXPECT_FALSE(UserDefaults::standard().storedObject(QString::fromLatin1(NewsHuskFacade::lastKnownVersionKey)).isValid());
    app->delegate->applicationShouldTerminate();
}

// Edit mode: the window opens with "Save" and without the droplet button; Save rewrites the droplet's
// settings file (or, when it cannot, says so and keeps the window and the old file); the user's own
// settings stay untouched, even by switching actions.
TEST(DropletEditing, SaveRewritesTheSettingsFileOnly)
{
    TempDir dir;
    ScriptedAlerts alerts;
    UserDefaults::standard().setValues(userSettings());
    const QString settingsPath = makeDroplet(dir.path(), QStringLiteral("creation date"), june2015Parameters());

    std::unique_ptr<RunningApplication> app = startForDroplet(MainController::DropletLaunch::direct, settingsPath);
    ASSERT_TRUE(spinUntil([&] { return app->controller && app->controller->hasFinishedInitializing(); }, 30000));
    MainController &controller = *app->controller;
    EXPECT_TRUE(controller.isInDropletEditMode());
    EXPECT_EQ(controller.dropletSettingsPath(), settingsPath);
    EXPECT_EQ(alerts.titles(), QStringList{QStringLiteral("Editing a Droplet")});
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_EQ(controller.window()->windowTitle(), QStringLiteral("Editing Varnelle 7 Droplet"));
    EXPECT_EQ(controller.okButton()->text(), QStringLiteral("Save"));
    EXPECT_TRUE(controller.createDropletButton()->isHidden());
    EXPECT_EQ(controller.compositeAction()->getCurrentAction()->actionName(), QStringLiteral("creation date"));
    ASSERT_TRUE(spinUntil([&] { return controller.okButton()->isEnabled(); }, 30000));
    EXPECT_TRUE(controller.window()->grab().save(screenshotFolder() + QStringLiteral("/droplet-edit-mode.png")));

    selectAction(controller, "modification date");
    ASSERT_EQ(controller.compositeAction()->getCurrentAction()->actionName(), QStringLiteral("modification date"));
    const auto savedAction = [&] {
        const droplet::ReadSettings read = droplet::readDropletSettings(settingsPath);
        return read.settings ? read.settings->value(QStringLiteral("Host Application Settings"))
                                   .toMap()
                                   .value(compositeKey)
                                   .toMap()
                                   .value(QStringLiteral("composite actions array"))
                                   .toList()
                                   .value(0)
                                   .toMap()
                                   .value(QStringLiteral("action name"))
                                   .toString()
                             : QString();
    };

    // A settings file that cannot be written is reported; the old one stays, and so does the window.
    const QString folder = QFileInfo(settingsPath).absolutePath();
    if (setImmutableFlag(folder, true)) {
        controller.okButton()->click();
        setImmutableFlag(folder, false);
        EXPECT_TRUE(alerts.titles().contains(QStringLiteral("The droplet could not be saved.")));
        EXPECT_EQ(savedAction(), QStringLiteral("creation date"));
        EXPECT_TRUE(controller.window()->isVisible());
    }

    controller.okButton()->click();
    EXPECT_TRUE(runUntilQuit(10000)) << "Save quits";
    EXPECT_EQ(savedAction(), QStringLiteral("modification date"));
    app->delegate->applicationShouldTerminate();
    expectUserSettingsUnchanged(UserDefaults::standard());
}

// What a start finds that it cannot use gives an alert and never stops the program: a normal start goes on
// with the user's own settings (the hand-over taken out, so it never comes back), a start for a droplet
// quits. Nothing of the user's settings is lost either way. One start per process, so one row per test.
enum class Waiting { nothing, unknownAction, wrongTypes, leftBehind, notADictionary };
enum class SettingsFile { none, missing, unreadable };
struct BadStart {
    const char *name;
    MainController::DropletLaunch launch;
    SettingsFile settingsFile;
    Waiting waiting;
    const char *alert;
    bool quits;
};

class DropletStart : public ::testing::TestWithParam<BadStart> {};

TEST_P(DropletStart, BadHandOverGivesAnAlertAndNothingIsLost)
{
    const BadStart &row = GetParam();
    TempDir dir;
    const QString goodSettings = makeDroplet(dir.path(), QStringLiteral("modification date"), june2015Parameters());
    const QString garbage = dir.filePath(QStringLiteral("Garbage.plist"));
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<plist><dict><key>");
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto handOver = [&](const QString &action, const QDateTime &written) {
        return QVariantMap{{compositeKey, compositeOfOne(action, {})},
                           {QStringLiteral("settings plist path"), goodSettings},
                           {QStringLiteral("file list"), QVariantList{dir.filePath(QStringLiteral("x.txt"))}},
                           {QStringLiteral("hand-over date"), written}};
    };
    QVariant waiting;
    switch (row.waiting) {
    case Waiting::nothing: break;
    case Waiting::unknownAction: waiting = handOver(QStringLiteral("format disk"), now); break;
    case Waiting::wrongTypes:
        waiting = QVariantMap{{compositeKey, QStringLiteral("modification date")}, {QStringLiteral("hand-over date"), now}};
        break;
    case Waiting::leftBehind: waiting = handOver(QStringLiteral("modification date"), now.addDays(-2)); break;
    case Waiting::notADictionary: waiting = QVariantList{qint64(1)}; break;
    }
    const QString settingsPath = row.settingsFile == SettingsFile::missing      ? dir.filePath(QStringLiteral("none.plist"))
                                 : row.settingsFile == SettingsFile::unreadable ? garbage
                                                                                : QString();
    ScriptedAlerts alerts;
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setValues(userSettings());
    defaults.setValue(handOverKey, waiting);
    std::unique_ptr<RunningApplication> app = startForDroplet(row.launch, settingsPath);
    if (row.quits) {
        EXPECT_TRUE(runUntilQuit(30000));
        EXPECT_FALSE(app->controller->hasFinishedInitializing());
    } else {
        ASSERT_TRUE(spinUntil([&] { return app->controller && app->controller->hasFinishedInitializing(); }, 30000));
        EXPECT_EQ(app->controller->operationMode(), int(MainController::normalMode));
        EXPECT_TRUE(app->controller->window()->isVisible());
        EXPECT_EQ(app->controller->compositeAction()->getCurrentAction()->actionName(), QStringLiteral("both dates"));
        EXPECT_TRUE(DataModel::shared().sourceList.value().isEmpty()) << "the hand-over's files are not taken";
    }
    EXPECT_EQ(alerts.titles(), QStringList{QString::fromUtf8(row.alert)});
    EXPECT_FALSE(defaults.contains(handOverKey));
    expectUserSettingsUnchanged(defaults);
    // A start that ended early quits without saving what it never loaded.
    if (row.quits) {
        app->delegate->applicationShouldTerminate();
        expectUserSettingsUnchanged(defaults);
    }
}

const char *const cannotBeUsed = "The droplet cannot be used.";
INSTANTIATE_TEST_SUITE_P(
    Table, DropletStart,
    ::testing::Values(
        BadStart{"UnknownAction", MainController::DropletLaunch::none, SettingsFile::none, Waiting::unknownAction, cannotBeUsed, false},
        BadStart{"WrongTypes", MainController::DropletLaunch::none, SettingsFile::none, Waiting::wrongTypes, cannotBeUsed, false},
        BadStart{"LeftBehind", MainController::DropletLaunch::none, SettingsFile::none, Waiting::leftBehind,
                 "The files of an earlier droplet run were not processed.", false},
        BadStart{"NotADictionary", MainController::DropletLaunch::none, SettingsFile::none, Waiting::notADictionary, cannotBeUsed, false},
        BadStart{"DropletStartNothingWaiting", MainController::DropletLaunch::handOverInDefaults, SettingsFile::none,
                 Waiting::nothing, cannotBeUsed, true},
        BadStart{"DropletStartUnknownAction", MainController::DropletLaunch::handOverInDefaults, SettingsFile::none,
                 Waiting::unknownAction, cannotBeUsed, true},
        BadStart{"MissingSettingsFile", MainController::DropletLaunch::direct, SettingsFile::missing, Waiting::nothing,
                 cannotBeUsed, true},
        BadStart{"UnreadableSettingsFile", MainController::DropletLaunch::direct, SettingsFile::unreadable, Waiting::nothing,
                 cannotBeUsed, true}),
    [](const ::testing::TestParamInfo<BadStart> &info) { return std::string(info.param.name); });

// A droplet whose settings file was changed by hand (a date part stored as text) is refused; the alert
// names the droplet, since the user who dropped files on it may have several.
TEST(DropletRun, ARefusedDropletIsNamedInItsAlert)
{
    TempDir dir;
    ScriptedAlerts alerts;
    const QString settingsPath = makeDroplet(dir.path(), QStringLiteral("modification date"),
                                             {{QStringLiteral("year"), QStringLiteral("2015")}});
    const QString file = makeNamedFiles(dir.path(), {QStringLiteral("x.txt")}).first();
    std::unique_ptr<RunningApplication> app = startForDroplet(MainController::DropletLaunch::direct, settingsPath, {file});
    EXPECT_TRUE(runUntilQuit(60000));
    ASSERT_EQ(alerts.titles(), QStringList{QString::fromUtf8(cannotBeUsed)});
    EXPECT_TRUE(alerts.alerts.front().text.contains(QFileInfo(settingsPath).path())) << alerts.alerts.front().text.toStdString();
}

// A droplet whose settings were changed by hand to numbers that name no date (30 February) fails each file
// with an error that names the setting, not with one about the file's current date, and leaves the file's
// dates as they were.
TEST(DropletRun, ImpossibleDatePartsNameTheSetting)
{
    TimeZoneScope zone("UTC");
    TempDir dir;
    ScriptedAlerts alerts;
    QVariantMap parameters = dateParameters(QDate(2015, 2, 1), QTime(12, 0), true, true, 1);
    parameters.insert(QStringLiteral("day"), 30);
    const QString settingsPath = makeDroplet(dir.path(), QStringLiteral("modification date"), parameters);
    const QString file = makeNamedFiles(dir.path(), {QStringLiteral("x.txt")}).first();
    const DiskDates before = readDiskDates(file);
    std::unique_ptr<RunningApplication> app = startForDroplet(MainController::DropletLaunch::direct, settingsPath, {file});
    EXPECT_TRUE(runUntilQuit(60000));
    ASSERT_EQ(alerts.alerts.size(), 1u) << alerts.titles().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(alerts.titles().first(),
              QStringLiteral("The settings of the action cannot be used for 'x.txt' at '%1'.").arg(dir.path()));
    EXPECT_TRUE(alerts.alerts.front().text.contains(QLatin1String("\"day\" holds 30")))
        << alerts.alerts.front().text.toStdString();
    EXPECT_EQ(readDiskDates(file).modification, before.modification);
}

// A droplet run whose files are all unusable (here: a folder while only files are processed) shows its
// alert and quits instead of staying, invisible, forever.
TEST(DropletRun, NothingToProcessShowsTheAlertAndQuits)
{
    TempDir dir;
    ScriptedAlerts alerts;
    const QString settingsPath = makeDroplet(dir.path(), QStringLiteral("modification date"), june2015Parameters(),
                                             {{QStringLiteral("processFiles"), qint64(1)}, {QStringLiteral("processFolders"), qint64(0)}});
    const QString emptyFolder = dir.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(emptyFolder));
    std::unique_ptr<RunningApplication> app =
        startForDroplet(MainController::DropletLaunch::direct, settingsPath, {emptyFolder});
    EXPECT_TRUE(runUntilQuit(60000));
    EXPECT_EQ(alerts.titles(), QStringList{QStringLiteral("There were no files selected for processing.")});
    ASSERT_FALSE(alerts.parents.empty());
    EXPECT_EQ(alerts.parents.front(), nullptr) << "not behind the hidden window";
}

// Saving never deletes what is at the chosen path: something that is no droplet is refused, a droplet is
// replaced only when the user agrees (and then goes to the trash). An action that can lose data asks
// first, as a droplet run never will. The location is chosen in place of the save panel (which
// DropletEndToEnd.SavedFromTheWindowRunsOnRealFiles drives), so that several saves in one run do not race
// with the panel's background folder loading.
TEST(DropletCreation, AsksBeforeReplacingAndRefusesWhatIsNoDroplet)
{
    TempDir home;
    TempDir dataHome;
    EnvironmentScope homeScope("HOME", QFile::encodeName(home.path()).constData());
    EnvironmentScope dataScope("XDG_DATA_HOME", QFile::encodeName(dataHome.path()).constData());
    EnvironmentScope programScope("VARNELLE_DROPLET_PROGRAM", VARNELLE_DROPLET_PROGRAM);
    UserDefaults::standard().setValue(
        QString::fromLatin1(GenericDontShowAgainDialogController::dontShowDropletInformationAgainKey), true);
    ScriptedAlerts alerts;
    std::unique_ptr<RunningApplication> app = startApplication(QStringList());
    ASSERT_TRUE(spinUntil([&] { return app->controller && app->controller->hasFinishedInitializing(); }, 30000));
    MainController &controller = *app->controller;

    // As the save panel gives them: a folder is reached as "<name>.app", a file by its name.
    const QString notes = home.filePath(QStringLiteral("Notes"));
    ASSERT_TRUE(QDir().mkpath(notes));
    makeNamedFiles(notes, {QStringLiteral("keep.txt")});
    const QString readme = makeNamedFiles(home.path(), {QStringLiteral("Readme")}).first();
    for (const QString &chosen : {notes + QStringLiteral(".app"), readme}) {
        SCOPED_TRACE(chosen.toStdString());
        alerts.alerts.clear();
        ChosenDropletLocation panel(chosen);
        EXPECT_FALSE(controller.createDroplet());
        EXPECT_EQ(panel.asked, 1);
        EXPECT_EQ(alerts.titles(), QStringList{QStringLiteral("Cannot create droplet.")});
    }
    EXPECT_TRUE(QFileInfo::exists(notes + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(QFileInfo(readme).isFile());

    const QString photos = home.filePath(QStringLiteral("Photos"));
    {
        ChosenDropletLocation panel(photos + QStringLiteral(".app"));
        alerts.alerts.clear();
        ASSERT_TRUE(controller.createDroplet()) << alerts.titles().join(QLatin1Char('|')).toStdString();
    }
    const QByteArray firstLauncher = fileBytes(photos + QStringLiteral("/Photos.desktop"));
    ASSERT_FALSE(firstLauncher.isEmpty());
    alerts.alerts.clear();
    alerts.answer(1); // Cancel: the droplet stays
    {
        ChosenDropletLocation panel(photos + QStringLiteral(".app"));
        EXPECT_FALSE(controller.createDroplet());
    }
    EXPECT_EQ(alerts.titles(), QStringList{QStringLiteral("A droplet named \"Photos\" already exists.")});
    EXPECT_TRUE(QDir(dataHome.filePath(QStringLiteral("Trash/files"))).isEmpty());
    alerts.answer(0); // Replace
    {
        ChosenDropletLocation panel(photos + QStringLiteral(".app"));
        EXPECT_TRUE(controller.createDroplet());
    }
    EXPECT_TRUE(droplet::isDropletFolder(photos));
    EXPECT_TRUE(QFileInfo::exists(dataHome.filePath(QStringLiteral("Trash/files/Photos/Photos.desktop"))));

    // An action that can lose data: the warning comes with the save, and declining it saves nothing.
    class LossyAction : public BaseAction {
    public:
        QString actionName() const override { return QStringLiteral("strip metadata"); }
        bool shouldShowDataLossWarning() override { return true; }
    };
    ActionList::sharedActionList().registerActionFactory(QStringLiteral("strip metadata"),
                                                         [] { return std::make_shared<LossyAction>(); });
    selectAction(controller, "strip metadata");
    alerts.alerts.clear();
    alerts.answer(1); // Stop
    {
        ChosenDropletLocation panel(home.filePath(QStringLiteral("Stripper")));
        EXPECT_FALSE(controller.createDroplet());
        EXPECT_EQ(panel.asked, 0);
    }
    ASSERT_EQ(alerts.titles().size(), 1);
    EXPECT_TRUE(alerts.titles().first().startsWith(QStringLiteral("This action changes the contents")));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("Stripper"))));
}

// The File menu's droplet commands reach the controller; migration reports its outcome.
TEST(DropletCreation, MigrateCommandReportsItsOutcome)
{
    TempDir dir;
    EnvironmentScope programScope("VARNELLE_DROPLET_PROGRAM", VARNELLE_DROPLET_PROGRAM);
    ScriptedAlerts alerts;
    std::unique_ptr<RunningApplication> app = startApplication(QStringList());
    ASSERT_TRUE(spinUntil([&] { return app->controller && app->controller->hasFinishedInitializing(); }, 30000));
    QMenu *file = app->controller->window()->menuBar()->findChild<QMenu *>(QStringLiteral("FileMenu"));
    ASSERT_TRUE(file);
    QStringList titles;
    for (QAction *item : file->actions())
        titles << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Add…"), QStringLiteral("Create Droplet…"), QStringLiteral("Migrate Droplets…"),
                                   QStringLiteral("-"), QStringLiteral("Close")}));

    const QString old = dir.filePath(QStringLiteral("Photos.app/Contents/Resources"));
    ASSERT_TRUE(QDir().mkpath(old));
    {
        QFile settings(old + QStringLiteral("/Settings.plist"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(xmlPropertyListData(droplet::makeDropletSettings(compositeOfOne(QStringLiteral("modification date"), {}), {},
                                                                         QStringLiteral("/Applications/Varnelle 6.app"),
                                                                         QStringLiteral("com.example.old"))));
    }
    // The first is no droplet; the second is still migrated.
    EXPECT_FALSE(app->controller->migrateDroplets({dir.filePath(QStringLiteral("nothing")), dir.filePath(QStringLiteral("Photos.app"))}));
    EXPECT_EQ(alerts.titles(), QStringList{QStringLiteral("An error occurred")});
    EXPECT_TRUE(droplet::isDropletFolder(dir.filePath(QStringLiteral("Photos"))));
    EXPECT_TRUE(droplet::isDropletFolder(dir.filePath(QStringLiteral("old Photos.app"))));

    // A droplet saved by this build, after the program moved (and its file system changed case): it is
    // recognised as this program's and then names the program where it runs now.
    QVariantMap saved = app->controller->createDropletPropertyList();
    QVariantMap own = saved.value(QStringLiteral("Droplet Settings")).toMap();
    ASSERT_EQ(own.value(QStringLiteral("default location")).toString(), MainController::mainProgramPath());
    own.insert(QStringLiteral("default location"),
               QStringLiteral("/old/place/") + QFileInfo(MainController::mainProgramPath()).fileName().toUpper());
    saved.insert(QStringLiteral("Droplet Settings"), own);
    const QString moved = dir.filePath(QStringLiteral("Moved"));
    ASSERT_TRUE(droplet::buildDroplet(moved, saved, QStringLiteral(VARNELLE_DROPLET_PROGRAM)).isEmpty());
    EXPECT_TRUE(app->controller->migrateDroplets({moved}));
    EXPECT_EQ(alerts.titles().last(), QStringLiteral("Success"));
    const droplet::ReadSettings migrated = droplet::readDropletSettings(moved + QStringLiteral("/Settings.plist"));
    ASSERT_TRUE(migrated.settings);
    EXPECT_EQ(migrated.settings->value(QStringLiteral("Droplet Settings")).toMap().value(QStringLiteral("default location")).toString(),
              MainController::mainProgramPath());
    EXPECT_TRUE(droplet::isDropletFolder(dir.filePath(QStringLiteral("old Moved"))));
}

// A droplet whose settings fail the check before a run: the user who dropped the files sees the one
// alert that says why (answered here by the scripted presenter) before the program quits, and the files
// are left as they were. One start per process, so one row per test.
struct StoppedRun {
    const char *name;
    const char *action;
    QVariantMap parameters;
    const char *alert;
};

class DropletCheck : public ::testing::TestWithParam<StoppedRun> {};

TEST_P(DropletCheck, AlertIsShownBeforeTheProgramQuits)
{
    const StoppedRun &row = GetParam();
    TempDir dir;
    ScriptedAlerts alerts;
    const QString settingsPath = makeDroplet(dir.path(), QString::fromUtf8(row.action), row.parameters);
    const QStringList files = makeNamedFiles(dir.path(), {QStringLiteral("one.txt")});
    EXPECT_TRUE(setModificationTime(files.first(), utcSeconds(2020, 1, 2, 3, 4, 5)));
    std::unique_ptr<RunningApplication> app = startForDroplet(MainController::DropletLaunch::direct, settingsPath, files);
    EXPECT_TRUE(runUntilQuit(60000));
    EXPECT_EQ(alerts.titles(), QStringList{QString::fromUtf8(row.alert)});
    EXPECT_TRUE(allModifiedAt(files, utcSeconds(2020, 1, 2, 3, 4, 5)));
    app->delegate->applicationShouldTerminate();
}

INSTANTIATE_TEST_SUITE_P(
    Table, DropletCheck,
    ::testing::Values(
        StoppedRun{"FutureDate", "creation date", dateParameters(QDate(2099, 6, 15), QTime(12, 0), true, true, 1),
                   "The date that you have selected is in the future."},
        StoppedRun{"NothingToOverwrite", "advanced date time",
                   {{QStringLiteral("overwriteCreationDate"), false},
                    {QStringLiteral("overwriteModificationDate"), false},
                    {QStringLiteral("imageMode"), qint64(3)},
                    {QStringLiteral("movieMode"), qint64(4)}},
                   "You have selected no dates to overwrite."}),
    [](const ::testing::TestParamInfo<StoppedRun> &info) { return std::string(info.param.name); });

namespace {

// A JPEG at exactly these bytes with its own DateTimeOriginal: made under a plain name, then renamed,
// since the tools' own argument handling would re-encode a name that is not UTF-8.
bool makeJpegNamed(const QString &folder, const QByteArray &fileName, const char *dateTimeOriginal)
{
    const QByteArray made = nativePath(folder) + "/made.jpg";
    if (!runWithBytes({"convert", "-size", "8x8", "xc:gray", made})
        || !runWithBytes({"exiftool", "-q", "-overwrite_original", QByteArray("-DateTimeOriginal=") + dateTimeOriginal, "--", made}))
        return false;
    return ::rename(made.constData(), (nativePath(folder) + '/' + fileName).constData()) == 0;
}

QByteArray exiftoolDateTimeOriginal(const QByteArray &path)
{
    return runWithBytes({"exiftool", "-s3", "-DateTimeOriginal", "--", path}).value_or("(unreadable)").trimmed();
}

// Runs the droplet program as a desktop runs its launcher, every file argument as its exact bytes, with
// `config` as the user's settings folder; waits until the main program it started (or the run that the
// open main program `except` started, once `workDone`) has quit.
void runDropletProgramOn(const QString &config, const QString &settingsPath, const QList<QByteArray> &files,
                         qint64 except = 0, const std::function<bool()> &workDone = {})
{
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/varnelle")));
    UserDefaults store(config + QStringLiteral("/varnelle/") + appId + QStringLiteral(".plist"));
    ASSERT_TRUE(store.setValue(QStringLiteral("location"), QStringLiteral(VARNELLE_PROGRAM)));
    EnvironmentScope configScope("XDG_CONFIG_HOME", QFile::encodeName(config).constData());
    EnvironmentScope platformScope("QT_QPA_PLATFORM", "offscreen");
    EnvironmentScope zoneScope("TZ", "UTC");
    QList<QByteArray> command{QByteArrayLiteral(VARNELLE_DROPLET_PROGRAM), QByteArrayLiteral("--settings"), nativePath(settingsPath)};
    command += files;
    EXPECT_TRUE(runWithBytes(command, 120000));
    // An open main program starts the run after the droplet program has ended: its work shows first.
    if (workDone) {
        EXPECT_TRUE(waitUntil(workDone, 60000));
    }
    EXPECT_TRUE(waitUntil([&] { return processesUsing(config, except) == 0; }, 60000)) << "the main program quits";
    // One that waits for an answer nobody gives (a failure) must not outlive the test.
    for (const qint64 pid : processIdsUsing(config, except))
        ::kill(pid_t(pid), SIGKILL);
}

} // namespace

// Names as Linux users meet them, through the droplet program and the settings it hands over: a composed
// and a decomposed "café.jpg" side by side, a name that is not UTF-8, one with a line break and one that
// starts with "-". Each file
// gets the creation date of its own embedded date, then a new embedded date, and keeps its name.
TEST(DropletEndToEnd, EveryNameKeepsItsOwnDatesAndItsName)
{
    TempDir dir;
    TempDir config;
    const QString photos = dir.filePath(QStringLiteral("photos"));
    for (const char *folder : {"photos", "copy", "write"})
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QString::fromLatin1(folder))));
    const struct {
        const char *name;
        QByteArray fileName;
        const char *dateTimeOriginal;
        std::int64_t created;
    } rows[] = {
        {"composed", "caf\xc3\xa9.jpg", "2011:02:03 04:05:06", utcSeconds(2011, 2, 3, 4, 5, 6)},
        {"decomposed", "cafe\xcc\x81.jpg", "2012:03:04 05:06:07", utcSeconds(2012, 3, 4, 5, 6, 7)},
        {"not UTF-8", "bad\xff" "name.jpg", "2013:04:05 06:07:08", utcSeconds(2013, 4, 5, 6, 7, 8)},
        {"line break", "two\nlines.jpg", "2014:05:06 07:08:09", utcSeconds(2014, 5, 6, 7, 8, 9)},
        {"leading dash", "-dash.jpg", "2016:07:08 09:10:11", utcSeconds(2016, 7, 8, 9, 10, 11)},
    };
    QList<QByteArray> files;
    for (const auto &row : rows) {
        ASSERT_TRUE(makeJpegNamed(photos, row.fileName, row.dateTimeOriginal)) << row.name;
        files << nativePath(photos) + '/' + row.fileName;
    }

    runDropletProgramOn(config.path(), makeDroplet(dir.filePath(QStringLiteral("copy")), QStringLiteral("creation date same as EXIF date"), {}),
                        files);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(readDiskDates(pathFromNative(nativePath(photos) + '/' + row.fileName)).blobCreation, row.created);
    }

    runDropletProgramOn(config.path(),
                        makeDroplet(dir.filePath(QStringLiteral("write")), QStringLiteral("EXIF date"),
                                    dateParameters(QDate(2015, 6, 15), QTime(12, 0), true, true, 1)),
                        files.mid(2));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray expected = QByteArray(row.name).startsWith("not") || QByteArray(row.name).startsWith("line")
                                            || QByteArray(row.name).startsWith("leading")
                                        ? QByteArray("2015:06:15 12:00:00")
                                        : QByteArray(row.dateTimeOriginal);
        EXPECT_EQ(exiftoolDateTimeOriginal(nativePath(photos) + '/' + row.fileName), expected);
    }
    // Nothing was written under another name (read as bytes: Qt's listing passes over a name that is not
    // UTF-8). The names go by their bytes too, which the folder's own clean-up would not find.
    QList<QByteArray> names;
    if (DIR *folder = ::opendir(nativePath(photos).constData())) {
        while (const dirent *entry = ::readdir(folder))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names << QByteArray(entry->d_name);
        ::closedir(folder);
    }
    std::sort(names.begin(), names.end());
    QList<QByteArray> expectedNames;
    for (const auto &row : rows)
        expectedNames << row.fileName;
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(names, expectedNames);

    // Once more with the main program open: it takes the run over its socket and starts it in a process of
    // its own, which must get every name as its bytes.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("open"))));
    const QString modificationDroplet =
        makeDroplet(dir.filePath(QStringLiteral("open")), QStringLiteral("modification date"), june2015Parameters());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    {
        OpenMainProgram open(environment, config.filePath(QStringLiteral("varnelle/") + appId + QStringLiteral(".plist")),
                             QProcess::nullDevice());
        ASSERT_TRUE(open.listening);
        QStringList paths;
        for (const QByteArray &file : files)
            paths << pathFromNative(file);
        runDropletProgramOn(config.path(), modificationDroplet, files, open.process.processId(),
                            [&] { return allModifiedAt(paths, june2015Noon); });
        EXPECT_EQ(open.process.state(), QProcess::Running);
    }
    for (const QByteArray &file : files)
        EXPECT_TRUE(allModifiedAt({pathFromNative(file)}, june2015Noon)) << file.toStdString();
    for (const QByteArray &file : files)
        ::unlink(file.constData());
}

// A folder holding two subfolders of real files, through the global settings under the preview: with
// "Process Subfolders" ticked and "Process Folders" unticked the rows are exactly the files, and Apply
// changes them; with "Process Files" unticked too, Apply says "Inconsistent Settings." and both boxes are
// ticked again; a droplet saved from the window carries what the boxes show and processes the files of a
// dropped folder's subfolders.
TEST(GlobalSettingsInTheWindow, FolderContentsApplyAndDroplet)
{
    TimeZoneScope zone("UTC");
    TempDir home;
    EnvironmentScope homeScope("HOME", QFile::encodeName(home.path()).constData());
    EnvironmentScope programScope("VARNELLE_DROPLET_PROGRAM", VARNELLE_DROPLET_PROGRAM);
    ScriptedAlerts alerts;
    const auto makeTrip = [&](const QString &name) {
        const QString trip = home.filePath(name);
        EXPECT_TRUE(QDir().mkpath(trip + QStringLiteral("/day 1")) && QDir().mkpath(trip + QStringLiteral("/day 2")));
        QStringList files = makeNamedFiles(trip + QStringLiteral("/day 1"), {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        files += makeNamedFiles(trip + QStringLiteral("/day 2"), {QStringLiteral("c.txt")});
        for (const QString &file : files)
            EXPECT_TRUE(setModificationTime(file, utcSeconds(2020, 1, 2, 3, 4, 5)));
        return std::make_pair(trip, files);
    };
    // Names, not a structured binding: the lambdas below capture them, which clang 14 (the compiler of the
    // test sources_compile_alone) cannot do with bindings.
    const auto tripAndFiles = makeTrip(QStringLiteral("trip"));
    const QString &trip = tripAndFiles.first;
    const QStringList &files = tripAndFiles.second;

    PreviewEnds ends;
    std::unique_ptr<RunningApplication> app = startApplication(QStringList{trip});
    ASSERT_TRUE(spinUntil([&] { return app->controller && app->controller->hasFinishedInitializing(); }, 30000));
    MainController &controller = *app->controller;
    if (!ActionList::sharedActionList().isActionAvailable(QStringLiteral("modification date"))) {
        GTEST_SKIP() << "the date actions are not in this build";
    }
    GlobalSettingsView *settings = controller.globalSettingsView();
    ASSERT_TRUE(settings);
    const auto box = [&](const char *key) { return settings->checkBox(QString::fromLatin1(key)); };
    const auto shownPaths = [] {
        QStringList paths;
        for (const NodePtr &node : table().previewTableViewDataSource()->nodes())
            paths << node->absolutePath();
        paths.sort();
        return paths;
    };
    ASSERT_TRUE(ends.settleAfter(0));
    EXPECT_FALSE(box("processSubfolders")->isChecked());

    int mark = ends.count;
    box("processSubfolders")->click();
    box("processFolders")->click();
    EXPECT_EQ(controller.globalSettings()->shouldProcessSubfolders(), 1);
    EXPECT_EQ(controller.globalSettings()->shouldProcessFolders(), 0);
    ASSERT_TRUE(ends.settleAfter(mark, [&] { return shownPaths() == files; })) << shownPaths().join(QLatin1Char('|')).toStdString();

    mark = ends.count;
    ASSERT_TRUE(selectJune2015ModificationDate(controller));
    ASSERT_TRUE(ends.settleAfter(mark, [&] { return controller.okButton()->isEnabled() && shownPaths() == files; }));
    {
        SheetWatcher watcher(controller);
        controller.okButton()->click();
        EXPECT_TRUE(watcher.sawSheet);
    }
    EXPECT_EQ(controller.lastRunTotals().succeeded, 3);
    EXPECT_TRUE(allModifiedAt(files, june2015Noon)) << "the files inside the subfolders were changed";
    for (const QString &folder : {trip + QStringLiteral("/day 1"), trip + QStringLiteral("/day 2")})
        EXPECT_FALSE(allModifiedAt({folder}, june2015Noon)) << "folders are not processed";

    // Neither files nor folders: Apply explains and ticks both again.
    mark = ends.count;
    box("processFiles")->click();
    EXPECT_EQ(controller.globalSettings()->shouldProcessFiles(), 0);
    const int alertsBefore = alerts.count();
    controller.ok();
    ASSERT_EQ(alerts.count(), alertsBefore + 1);
    EXPECT_EQ(alerts.titles().last(), QStringLiteral("Inconsistent Settings."));
    EXPECT_TRUE(box("processFiles")->isChecked());
    EXPECT_TRUE(box("processFolders")->isChecked());
    EXPECT_TRUE(box("processSubfolders")->isChecked());

    // The droplet carries what the boxes show: the contents of subfolders, no folders.
    box("processFolders")->click();
    ASSERT_TRUE(ends.settleAfter(mark, [&] { return shownPaths() == files; }));
    ScriptedSavePanel panel(home.filePath(QStringLiteral("Trip Dates.app")));
    controller.createDropletButton()->click();
    ASSERT_EQ(panel.shown, 1);
    const QString droplet = home.filePath(QStringLiteral("Trip Dates"));
    const droplet::ReadSettings read = droplet::readDropletSettings(droplet + QStringLiteral("/Settings.plist"));
    ASSERT_TRUE(read.settings) << read.error.toStdString();
    const QVariantMap carried =
        read.settings->value(QStringLiteral("Host Application Settings")).toMap().value(QStringLiteral("global settings")).toMap();
    EXPECT_EQ(carried.value(QStringLiteral("processSubfolders")).toLongLong(), 1);
    EXPECT_EQ(carried.value(QStringLiteral("processFolders")).toLongLong(), 0);
    EXPECT_EQ(carried.value(QStringLiteral("processFiles")).toLongLong(), 1);

    // Dropped on the droplet, another trip's folder: its subfolders' files are processed.
    const auto droppedTrip = makeTrip(QStringLiteral("another trip"));
    const QString &dropped = droppedTrip.first;
    const QStringList &droppedFiles = droppedTrip.second;
    TempDir config;
    ASSERT_TRUE(QDir().mkpath(config.filePath(QStringLiteral("varnelle"))));
    UserDefaults store(config.filePath(QStringLiteral("varnelle/") + appId + QStringLiteral(".plist")));
    ASSERT_TRUE(store.setValues({{QStringLiteral("location"), QStringLiteral(VARNELLE_PROGRAM)}}));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QStringList command = launcherCommand(droplet + QStringLiteral("/Trip Dates.desktop"), {dropped});
    ASSERT_EQ(command.value(0), QStringLiteral(VARNELLE_DROPLET_PROGRAM));
    QProcess dropletProgram;
    dropletProgram.setProcessEnvironment(environment);
    dropletProgram.start(command.first(), command.mid(1));
    EXPECT_TRUE(dropletProgram.waitForFinished(30000));
    EXPECT_EQ(dropletProgram.exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return allModifiedAt(droppedFiles, june2015Noon); }, 60000));
    EXPECT_TRUE(waitUntil([&] { return processesUsing(config.path()) == 0; }, 60000)) << "the droplet's run ends by itself";
}

namespace {
// The private folders of droplet programs started by a test, the settings of the main program they start
// (its log on, so that each droplet says whether it started one), and the droplet processes themselves.
struct DropletLaunches {
    TempDir home;
    TempDir config;
    QTemporaryDir runtime{QDir::tempPath() + QStringLiteral("/varnelle-runtime-XXXXXX")}; // short: sockets live there
    // Where set, the runtime folder instead (a deep one).
    QString runtimePath;
    std::vector<std::unique_ptr<QProcess>> droplets;

    bool prepare()
    {
        const QString domainFile = config.filePath(QStringLiteral("varnelle/") + appId + QStringLiteral(".plist"));
        return runtime.isValid() && QDir().mkpath(QFileInfo(domainFile).path())
               && QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
               && UserDefaults(domainFile).setValues(
                   {{QStringLiteral("location"), QStringLiteral(VARNELLE_PROGRAM)}, {QStringLiteral("loggerIsOn"), true}});
    }
    QProcessEnvironment environment(bool withRuntimeFolder = true) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        environment.remove(QStringLiteral("XDG_CACHE_HOME"));
        if (withRuntimeFolder)
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimePath.isEmpty() ? runtime.path() : runtimePath);
        else
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        return environment;
    }
    QString logOf(std::size_t index) const { return config.filePath(QStringLiteral("droplet-%1.log").arg(index)); }
    // Starts `command` (a droplet program's, or one that ends in it) with its log of its own.
    QProcess &start(const QStringList &command, const QProcessEnvironment &environment)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(logOf(droplets.size()));
        process->start(command.first(), command.mid(1));
        droplets.push_back(std::move(process));
        return *droplets.back();
    }
    ~DropletLaunches()
    {
        for (const std::unique_ptr<QProcess> &droplet : droplets)
            if (droplet->state() != QProcess::NotRunning) {
                droplet->kill();
                droplet->waitForFinished(10000);
            }
        for (const qint64 pid : processIdsUsing(config.path()))
            ::kill(pid_t(pid), SIGKILL);
    }
};

// What became of a droplet program: its exit status, or the alert it turned into (its title and text;
// the alert is then closed by ending it).
struct DropletOutcome {
    int status = -1;
    QStringList alert;
};

std::optional<QStringList> alertShownBy(qint64 pid)
{
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!commandLine.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList arguments;
    for (const QByteArray &argument : commandLine.readAll().split('\0'))
        arguments << QString::fromUtf8(argument);
    if (!arguments.value(0).endsWith(QLatin1String("/varnelle-droplet-alert")))
        return std::nullopt;
    return arguments.mid(1, 2);
}

DropletOutcome awaitDroplet(QProcess &droplet)
{
    DropletOutcome outcome;
    std::optional<QStringList> alert;
    const qint64 pid = droplet.processId();
    EXPECT_TRUE(spinUntil([&] { return droplet.state() == QProcess::NotRunning || (alert = alertShownBy(pid)); }, 180000));
    if (alert) {
        outcome.alert = *alert;
        droplet.kill();
    }
    droplet.waitForFinished(30000);
    if (!alert && droplet.exitStatus() == QProcess::NormalExit)
        outcome.status = droplet.exitCode();
    return outcome;
}
} // namespace

// Twenty-five droplets dropped on at once with no main program open: the first starts one, the others hand
// their runs to it, and it runs them one at a time and ends when none is left. Every file is processed, or
// its droplet says why not (too many waiting) in its alert, naming itself, and ends with status 1.
TEST(DropletFlood, DropletsWithoutAMainProgramShareTheOneTheFirstStarts)
{
    DropletLaunches launches;
    ASSERT_TRUE(launches.prepare());
    const QString settingsPath = makeDroplet(launches.home.path(), QStringLiteral("modification date"), june2015Parameters());
    QStringList names;
    for (int i = 0; i < 25; ++i)
        names << QStringLiteral("photo %1.txt").arg(i);
    const QStringList files = makeNamedFiles(launches.home.path(), names);
    const std::int64_t before = utcSeconds(2020, 1, 2, 3, 4, 5);
    for (const QString &file : files)
        ASSERT_TRUE(setModificationTime(file, before));

    for (const QString &file : files)
        launches.start({QStringLiteral(VARNELLE_DROPLET_PROGRAM), QStringLiteral("--settings"), settingsPath,
                        QStringLiteral("--"), file},
                       launches.environment());
    QList<DropletOutcome> outcomes;
    for (const std::unique_ptr<QProcess> &droplet : launches.droplets)
        outcomes << awaitDroplet(*droplet);
    EXPECT_TRUE(waitUntil([&] { return processesUsing(launches.config.path()) == 0; }, 300000))
        << "the main program ends once every run it took has run";

    int mainProgramsStarted = 0;
    int processed = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        mainProgramsStarted += fileBytes(launches.logOf(std::size_t(i))).contains("launching host application") ? 1 : 0;
        if (outcomes[i].alert.isEmpty()) {
            EXPECT_EQ(outcomes[i].status, 0);
            EXPECT_TRUE(allModifiedAt({files[i]}, june2015Noon));
            ++processed;
        } else {
            EXPECT_EQ(outcomes[i].alert.value(0), QStringLiteral("The droplet \"Droplet\" did not process its files."));
            EXPECT_TRUE(outcomes[i].alert.value(1).contains(QLatin1String("droplet runs are already waiting")))
                << outcomes[i].alert.value(1).toStdString();
            EXPECT_TRUE(allModifiedAt({files[i]}, before)) << "a refused run changes nothing";
        }
    }
    EXPECT_EQ(mainProgramsStarted, 1);
    // Its own run, one going and sixteen waiting are always taken.
    EXPECT_GE(processed, 1 + 16);
}

// Twelve droplets dropped on at once under a runtime folder whose path is longer than a local socket's
// address holds: the first starts the one main program, and every other hands its run over to it.
TEST(DropletFlood, UnderADeepRuntimeFolderTheDropletsShareOneMainProgram)
{
    DropletLaunches launches;
    ASSERT_TRUE(launches.prepare());
    launches.runtimePath = makePrivateFolderOfLength(launches.runtime.path(), 120);
    ASSERT_FALSE(launches.runtimePath.isEmpty());
    const QString settingsPath = makeDroplet(launches.home.path(), QStringLiteral("modification date"), june2015Parameters());
    QStringList names;
    for (int i = 0; i < 12; ++i)
        names << QStringLiteral("photo %1.txt").arg(i);
    const QStringList files = makeNamedFiles(launches.home.path(), names);
    for (const QString &file : files)
        ASSERT_TRUE(setModificationTime(file, utcSeconds(2020, 1, 2, 3, 4, 5)));

    for (const QString &file : files)
        launches.start({QStringLiteral(VARNELLE_DROPLET_PROGRAM), QStringLiteral("--settings"), settingsPath,
                        QStringLiteral("--"), file},
                       launches.environment());
    int mainProgramsStarted = 0;
    for (std::size_t i = 0; i < launches.droplets.size(); ++i) {
        SCOPED_TRACE(names[qsizetype(i)].toStdString());
        const DropletOutcome outcome = awaitDroplet(*launches.droplets[i]);
        const QByteArray log = fileBytes(launches.logOf(i));
        EXPECT_EQ(outcome.alert, QStringList());
        EXPECT_EQ(outcome.status, 0) << log.toStdString();
        mainProgramsStarted += log.contains("launching host application") ? 1 : 0;
    }
    EXPECT_TRUE(waitUntil([&] { return allModifiedAt(files, june2015Noon); }, 120000));
    EXPECT_TRUE(waitUntil([&] { return processesUsing(launches.config.path()) == 0; }, 300000))
        << "the main program ends once every run it took has run";
    EXPECT_EQ(mainProgramsStarted, 1);
}

// Without $XDG_RUNTIME_DIR (ssh, su, cron), another user who made /tmp/varnelle-<uid> before us blocks
// nothing: the droplet hands its run over through a private folder under the user's home. The other
// user's folder is made in a /tmp of the droplet's own, so that nothing else on this computer sees it.
TEST(DropletRun, AnotherUsersFolderInTmpDoesNotStopADroplet)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a folder of another user";
    QByteArray out, err;
    if (runProgram(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("true")}, &out, &err) != 0)
        GTEST_SKIP() << "no mount namespace here: " << err.toStdString();
    DropletLaunches launches;
    ASSERT_TRUE(launches.prepare());
    const QString settingsPath = makeDroplet(launches.home.path(), QStringLiteral("modification date"), june2015Parameters());
    const QStringList files = makeNamedFiles(launches.home.path(), {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    for (const QString &file : files)
        ASSERT_TRUE(setModificationTime(file, utcSeconds(2020, 1, 2, 3, 4, 5)));
    // A fresh /tmp over the real one, with every entry of the real one bound back in (the build, the test's
    // folders may live there) but the name the other user takes.
    const QString takeTheName = QStringLiteral(
        "exec 9</tmp && mount -t tmpfs tmpfs /tmp || exit 1; old=/proc/$$/fd/9; "
        "for e in \"$old\"/* \"$old\"/.[!.]*; do [ -e \"$e\" ] || continue; n=${e##*/}; "
        "case $n in varnelle-*) continue;; esac; "
        "if [ -d \"$e\" ]; then mkdir \"/tmp/$n\"; else : > \"/tmp/$n\"; fi; mount --no-canonicalize --rbind \"$e\" \"/tmp/$n\"; done; "
        "mkdir -m 0700 /tmp/varnelle-$(id -u) && chown 65534:65534 /tmp/varnelle-$(id -u) && exec 9<&- \"$@\"");
    QProcess &droplet = launches.start(QStringList{QStringLiteral("unshare"), QStringLiteral("--mount"),
                                                   QStringLiteral("--propagation"), QStringLiteral("private"),
                                                   QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                   takeTheName, QStringLiteral("sh"), QStringLiteral(VARNELLE_DROPLET_PROGRAM),
                                                   QStringLiteral("--settings"), settingsPath, QStringLiteral("--")}
                                           + files,
                                       launches.environment(false));
    const DropletOutcome outcome = awaitDroplet(droplet);
    EXPECT_EQ(outcome.alert, QStringList());
    EXPECT_EQ(outcome.status, 0) << fileBytes(launches.logOf(0)).toStdString();
    EXPECT_TRUE(waitUntil([&] { return allModifiedAt(files, june2015Noon); }, 60000)) << fileBytes(launches.logOf(0)).toStdString();
    EXPECT_TRUE(waitUntil([&] { return processesUsing(launches.config.path()) == 0; }, 60000));
}

// Plays the user who types a folder's path into the save panel's name field and presses Return, then types
// the droplet's name and presses Return, keys and all.
struct TypedFolderThenName {
    TypedFolderThenName(QString folderPath, QString dropletName) : folder(std::move(folderPath)), name(std::move(dropletName))
    {
        atTheSavePanel(timer, [this](QFileDialog *panel) {
            auto *field = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!field || ++attempts > 300) {
                QMetaObject::invokeMethod(panel, "reject");
                return;
            }
            field->setFocus();
            if (!typedFolder) {
                typedFolder = true;
                QTest::keyClicks(field, folder);
                QTest::keyClick(field, Qt::Key_Return);
            } else if (QDir(panel->directory()).absolutePath() == folder && (!typedName || field->text().isEmpty())) {
                // Typed again only when the panel emptied the field after it (a folder loaded late).
                typedName = true;
                QTest::keyClicks(field, name);
                QTest::keyClick(field, Qt::Key_Return);
            }
        });
    }
    QString folder;
    QString name;
    bool typedFolder = false;
    bool typedName = false;
    int attempts = 0;
    QTimer timer;
};

// A folder's path typed in the save panel and Return go into that folder, and the name typed next is the
// droplet's name in it: never the folder's path and the name glued into a droplet beside the folder. The
// name of a droplet already there is that droplet, which the user is asked to replace.
TEST(DropletCreation, ANameTypedAfterAFoldersPathIsSavedInThatFolder)
{
    TempDir home;
    EnvironmentScope homeScope("HOME", QFile::encodeName(home.path()).constData());
    EnvironmentScope programScope("VARNELLE_DROPLET_PROGRAM", VARNELLE_DROPLET_PROGRAM);
    ScriptedAlerts alerts; // "About Droplets": Save Droplet; the existing droplet: Replace
    std::unique_ptr<RunningApplication> app = startApplication(QStringList());
    ASSERT_TRUE(spinUntil([&] { return app->controller && app->controller->hasFinishedInitializing(); }, 30000));
    ASSERT_TRUE(selectJune2015ModificationDate(*app->controller));
    const QString folder = home.filePath(QStringLiteral("chosen"));
    ASSERT_TRUE(QDir().mkpath(folder));

    const QStringList names{QStringLiteral("My \"Odd\" droplet"), QStringLiteral("Plain droplet"), QStringLiteral("Plain droplet")};
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names[i];
        SCOPED_TRACE(name.toStdString());
        const qsizetype asked = alerts.titles().size();
        TypedFolderThenName user(folder, name);
        app->controller->createDropletButton()->click();
        EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + name + QStringLiteral("/Settings.plist")));
        EXPECT_TRUE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) == QStringList{QStringLiteral("chosen")})
            << QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(QLatin1String(", ")).toStdString();
        EXPECT_LE(user.attempts, 300) << "the panel never took the name";
        // The second time, the droplet there is the one chosen.
        EXPECT_EQ(i == 2, alerts.titles().mid(asked).contains(QStringLiteral("A droplet named \"Plain droplet\" already exists.")))
            << alerts.titles().join(QLatin1String(" | ")).toStdString();
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("My \"Odd\" droplet"), QStringLiteral("Plain droplet")}));
}

// A name typed with double quotes in it is the droplet's whole name, in the folder the panel shows: Qt's
// panel would read the quoted part alone as a name of its own.
TEST(DropletCreation, ANameWithQuotesIsTheDropletsName)
{
    TempDir home;
    EnvironmentScope homeScope("HOME", QFile::encodeName(home.path()).constData());
    EnvironmentScope programScope("VARNELLE_DROPLET_PROGRAM", VARNELLE_DROPLET_PROGRAM);
    ScriptedAlerts alerts; // "About Droplets": Save Droplet
    std::unique_ptr<RunningApplication> app = startApplication(QStringList());
    ASSERT_TRUE(spinUntil([&] { return app->controller && app->controller->hasFinishedInitializing(); }, 30000));
    ASSERT_TRUE(selectJune2015ModificationDate(*app->controller));
    const QString folder = home.filePath(QStringLiteral("chosen"));
    ASSERT_TRUE(QDir().mkpath(folder));

    ScriptedSavePanel panel(folder + QStringLiteral("/My \"Odd\" droplet"));
    panel.typesName = true;
    app->controller->createDropletButton()->click();
    EXPECT_EQ(panel.shown, 1);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/My \"Odd\" droplet/Settings.plist")));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("My \"Odd\" droplet")});
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("Odd"))));
}
