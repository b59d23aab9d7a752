#include "droplet/DropletProgram.h"

#include "droplet/DropletSettings.h"
#include "droplet/HandOverMessage.h"
#include "platform/AppText.h"
#include "platform/BuildSettings.h"
#include "platform/FilePath.h"
#include "platform/Log.h"
#include "platform/defaults/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace varnelle::droplet {

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("Droplet", text);
}

// A settings domain is a plain file name in the settings folder.
bool isDomainName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0))
           && name != QLatin1String(".") && name != QLatin1String("..");
}

QString absolute(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) ? path : QDir::currentPath() + QLatin1Char('/') + path;
}

// The same program however it is named (links, "..", a second hard-linked name does not count): both
// names resolve to one existing file.
bool isSameProgram(const QString &a, const QString &b)
{
    const QString resolved = QFileInfo(a).canonicalFilePath();
    return !resolved.isEmpty() && resolved == QFileInfo(b).canonicalFilePath();
}

bool isRunnable(const QString &path)
{
    const QFileInfo program(path);
    return !path.isEmpty() && program.isFile() && program.isExecutable();
}
} // namespace

MainController::MainController(QString settingsPath, DropletEnvironment environment)
    : m_settingsPath(std::move(settingsPath)), m_environment(std::move(environment))
{
}

void MainController::openFiles(const QStringList &filenames)
{
    ov_log("- (void)application:(NSApplication *)sender openFiles:(NSArray *)filenames called with: %s",
           qUtf8Printable(filenames.join(QStringLiteral(", "))));
    m_files += filenames;
}

int MainController::fail(const QString &title, const QString &message)
{
    if (m_environment.showCriticalAlert)
        m_environment.showCriticalAlert(title, message);
    ov_log("[[NSApplication sharedApplication] terminate: self]");
    return 1;
}

int MainController::refuse(const QString &reason)
{
    systemLog(QStringLiteral("The droplet's settings were refused: %1").arg(reason));
    return fail(tr("This droplet's settings were refused."), reason);
}

std::optional<int> MainController::checkHostProgram(const QVariantMap &dropletSettings, const QString &hostDomain,
                                                    QString *location)
{
    const QString brokenTitle = tr("The link between the 'Host' application and the droplet is broken.");
    const QString brokenText = tr("Running the host application by double clicking it will fix this problem.");
    // A recorded path that no longer exists is not replaced by the default: the record says where the
    // main program was last started, and another copy elsewhere may be another version.
    const std::optional<QString> recorded = UserDefaults::forDomain(hostDomain).string(key(locationDefaultsKey));
    const QString expected = recorded ? *recorded : m_environment.mainProgram;
    const QString locationKey = dropletSettings.value(key(locationKeyKey)).toString();
    if (locationKey != hostDomain) {
        // Another domain is only another name for this program's settings when the program it records is ours.
        const std::optional<QString> named = UserDefaults::forDomain(locationKey).string(key(locationDefaultsKey));
        if (!named || !isSameProgram(*named, expected))
            return refuse(tr("The settings file \"%1\" names the settings \"%2\", which belong to no Varnelle program "
                             "of yours.")
                              .arg(m_settingsPath, locationKey));
    }
    *location = expected;
    if (!recorded) {
        const QString defaultLocation = dropletSettings.value(key(defaultLocationKey)).toString();
        ov_log("location: %s", qUtf8Printable(defaultLocation));
        if (defaultLocation.isEmpty() || !QFileInfo::exists(defaultLocation))
            return fail(brokenTitle, brokenText);
        if (!isSameProgram(defaultLocation, expected))
            return refuse(tr("The settings file \"%1\" names \"%2\" as the program to start, which is not Varnelle.")
                              .arg(m_settingsPath, defaultLocation));
    } else {
        ov_log("location: %s", qUtf8Printable(*location));
    }
    if (!isRunnable(*location))
        return fail(brokenTitle, brokenText);
    return std::nullopt;
}

int MainController::openHostAndSendData()
{
    ov_log("- openHostAndSendData: %s ", qUtf8Printable(m_files.join(QStringLiteral(", "))));
    if (m_handedOver) {
        ov_log("subsequent run of openHostAndSendData was ignored");
        return 0;
    }
    m_handedOver = true;

    const QString noSettingsTitle = tr("No settings found in droplet bundle");
    const QString noSettingsText = tr("This droplet is not operating correctly.");
    const ReadSettings read = readDropletSettings(m_settingsPath);
    if (!read.settings) {
        systemLog(read.error);
        return fail(noSettingsTitle, noSettingsText);
    }
    const QVariant own = read.settings->value(key(dropletSettingsKey));
    const QVariantMap dropletSettings = own.toMap();
    const QString locationKey = dropletSettings.value(key(locationKeyKey)).toString();
    const QVariant temporaryKey = dropletSettings.value(key(temporarySettingsKeyKey));
    const QVariant host = read.settings->value(key(hostApplicationSettingsKey));
    // Without its own settings the droplet cannot find the main program; without the host settings the
    // main program would start with nothing to run. Either way it is reported and nothing is started.
    if (own.typeId() != QMetaType::QVariantMap || !isDomainName(locationKey)
        || temporaryKey.typeId() != QMetaType::QString || temporaryKey.toString().isEmpty()
        || host.typeId() != QMetaType::QVariantMap
        || host.toMap().value(key(compositeActionKey)).typeId() != QMetaType::QVariantMap) {
        systemLog(QStringLiteral("The settings file \"%1\" lacks the droplet's or the host's settings.").arg(m_settingsPath));
        return fail(noSettingsTitle, noSettingsText);
    }
    // The main program reads its hand-over under one key; written under another it would replace a setting.
    if (temporaryKey.toString() != key(handOverDefaultsKey))
        return refuse(tr("The settings file \"%1\" asks for its files to be handed over as \"%2\"; Varnelle takes "
                         "them only as \"%3\".")
                          .arg(m_settingsPath, temporaryKey.toString(), key(handOverDefaultsKey)));
    const QString hostSettingsProblem = handOverSettingsProblem(host.toMap());
    if (!hostSettingsProblem.isEmpty())
        return refuse(tr("The settings file \"%1\" cannot be handed over: %2").arg(m_settingsPath, hostSettingsProblem));

    const QString hostDomain = m_environment.hostDomain.isEmpty() ? QString::fromUtf8(build::appId) : m_environment.hostDomain;
    UserDefaults &hostDefaults = UserDefaults::forDomain(hostDomain);
    // The main program's logging switch holds for its droplets too.
    setLoggerIsOn(hostDefaults.boolean(QStringLiteral("loggerIsOn")).value_or(true));
    ov_log("About to run main application with settings: %s", qUtf8Printable(m_settingsPath));
    QString location;
    if (const std::optional<int> refused = checkHostProgram(dropletSettings, hostDomain, &location))
        return *refused;

    // A running main program takes the run at once; a hand-over left in its settings would wait for its
    // next start.
    const QString serverName = handover::serverNameForSettingsFile(UserDefaults::domainFilePath(hostDomain));
    QString sendProblem;
    if (handover::send(serverName, handover::encodeDropletRun(m_settingsPath, m_files), m_environment.socketTimeoutMs,
                       &sendProblem)) {
        ov_log("handed the files to the running host application");
        return 0;
    }
    if (!sendProblem.isEmpty())
        systemLog(QStringLiteral("The droplet did not hand its files over the local socket: %1").arg(sendProblem));

    // The main program is started for this run with the message the socket would have carried; the
    // user's settings are left alone.
    QString problem;
    const QString handOverFile = handover::writeHandOverFile(handover::encodeDropletRun(m_settingsPath, m_files), &problem);
    if (handOverFile.isEmpty()) {
        systemLog(QStringLiteral("The droplet could not hand its files over: %1").arg(problem));
        return fail(tr("The droplet could not hand its files over."),
                    tr("Its files could not be written down for the host application (%1).").arg(problem));
    }
    ov_log("launching host application");
    const bool started =
        m_environment.launch && m_environment.launch(location, {key(handOverArgument)}, handOverFile);
    // The program started holds the file open as its standard input; its name is no longer needed.
    QFile::remove(handOverFile);
    if (!started)
        return fail(tr("The link between the 'Host' application and the droplet is broken."),
                    tr("Running the host application by double clicking it will fix this problem."));
    ov_log("[[NSApplication sharedApplication] terminate: self]");
    return 0;
}

int runDropletProgram(int argc, char **argv, const DropletEnvironment &environment)
{
    QString settingsPath;
    QStringList files;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QString argument = pathFromNative(QByteArrayView(argv[i]));
        if (!optionsEnded && argument == QLatin1String("--settings") && i + 1 < argc && settingsPath.isEmpty()) {
            settingsPath = absolute(pathFromNative(QByteArrayView(argv[++i])));
        } else if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!argument.isEmpty()) {
            files << absolute(argument);
        }
    }
    if (settingsPath.isEmpty()) {
        std::fprintf(stderr, "usage: %s --settings SETTINGS.plist [--] [FILE...]\n", argc > 0 ? argv[0] : "varnelle-droplet");
        return 2;
    }
    MainController controller(settingsPath, environment);
    if (!files.isEmpty())
        controller.openFiles(files);
    return controller.openHostAndSendData();
}

} // namespace varnelle::droplet
