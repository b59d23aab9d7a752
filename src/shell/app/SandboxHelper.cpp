/*
 * Finds the folder for the program's data and, at start-up, offers to copy a program running from
 * a read-only mount into the user's own prefix. The launch check sorts the program's path by the
 * mount table, asks the user through an alert shaped by two facts (whether a copy is already
 * there, whether one can be written), copies if asked, starts the chosen copy and ends this
 * instance. Starting and ending come in through Setup, so the same decisions can run on another
 * folder and mount table. A copy is staged beside its destination and put in place by renames.
 */
#include "shell/app/SandboxHelper.h"

#include "platform/AppText.h"
#include "platform/BuildSettings.h"
#include "platform/FilePath.h"
#include "platform/Log.h"
#include "platform/files/PathChecks.h"
#include "shell/controls/AlertPresenter.h"
#include "shell/text/Versions.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace varnelle {

namespace {

// Serves both as an item to copy and as the mark by which launchLocation knows a whole
// installation, so both follow the same layout.
const QString resourcesFolder = QStringLiteral("share/varnelle");

// The parts of an installed copy below its prefix: the program, its resources and, when it has them, its
// desktop entry and icon.
QStringList installedItems(const QString &prefix, const QString &programName)
{
    // These two are listed without a check, so a missing one makes the copy fail; the optional
    // items below are listed only when they exist.
    QStringList items{QStringLiteral("bin/") + programName, resourcesFolder};
    const QString appId = QString::fromUtf8(build::appId);
    for (const QString &optional : {QStringLiteral("share/applications/") + appId + QStringLiteral(".desktop"),
                                    QStringLiteral("share/icons/hicolor/scalable/apps/") + appId + QStringLiteral(".svg")})
        if (QFileInfo::exists(prefix + QLatin1Char('/') + optional))
            items << optional;
    return items;
}

// Copies a file, a symbolic link or a whole folder; false on the first failure.
bool copyItem(const QString &from, const QString &to)
{
    const QFileInfo info(from);
    // Links come first because isFile and isDir look through a link: tested later, a link to a
    // folder would be copied as that folder's contents.
    if (info.isSymLink())
        return QFile::link(info.symLinkTarget(), to);
    if (info.isFile())
        return QFile::copy(from, to);
    if (!info.isDir() || !QDir().mkpath(to))
        return false;
    // Lists one level, and the recursion takes the deeper ones. Hidden and System bring in dot
    // files and broken links, which a plain listing leaves out. An empty folder has already been
    // made by mkpath and counts as copied.
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString child = it.next();
        if (!copyItem(child, to + QLatin1Char('/') + it.fileName()))
            return false;
    }
    return true;
}

// True means that nothing is left at the path, so a path that was empty from the start succeeds
// too. A link to a folder is removed as a link, leaving the folder it points to untouched.
bool removeItem(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    // For a broken link exists() is false, hence the second test: without it the link would be
    // taken for an empty place and stay there.
    return !info.exists() && !info.isSymLink() ? true : QFile::remove(path);
}

// The nearest folder of the path that exists, to ask whether something can be made there.
QString nearestExisting(QString path)
{
    // With /home/u/.local/bin where .local is missing too, the path shrinks to /home/u/.local and
    // then to /home/u, which is returned. The test for "/" ends the loop at the top, and an empty
    // path comes back empty.
    while (!path.isEmpty() && !QFileInfo::exists(path) && path != QLatin1String("/"))
        path = QFileInfo(path).absolutePath();
    return path;
}

} // namespace

QString SandboxHelper::getApplicationSupportFolderPath()
{
    // The generic location is used because Qt adds no organization or application name to it; the
    // product name is the one folder added.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
           + applicationProductName();
}

QString SandboxHelper::getOrCreateApplicationSupportFolderPath()
{
    const QString path = getApplicationSupportFolderPath();
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
    return path;
}

bool SandboxHelper::isPathAccessible(const QString &path, int accessKind)
{
    // The qualified name reaches the free function; unqualified, the call would find this method
    // again and recurse without end.
    return varnelle::isPathAccessible(path, accessKind);
}

SandboxHelper::Setup SandboxHelper::standardSetup()
{
    Setup setup;
    setup.programPath = QCoreApplication::applicationFilePath();
    setup.mounts = currentMountTable();
    setup.userPrefix = QDir::homePath() + QStringLiteral("/.local");
    // A program that is missing or not executable gives false, so the caller does not end this
    // instance. In the script $0 is varnelle-relaunch, $1 the process id and $2 the program; kill
    // -0 sends no signal and just tests that the process exists, here about every 0.2 seconds.
    setup.start = [](const QString &program) {
        if (!QFileInfo(program).isExecutable())
            return false;
        // The copy starts once this instance has gone: while it runs, a new launch would only hand its
        // files over to it and end. The shell's script is fixed; the process id and the program are its
        // arguments.
        return QProcess::startDetached(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$2\""),
             QStringLiteral("varnelle-relaunch"), QString::number(QCoreApplication::applicationPid()), program});
    };
    // Queued because the check can run before the event loop does: a direct quit would then have
    // no effect, while a queued one is delivered once the loop runs.
    setup.terminate = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };
    return setup;
}

// The tests go from cheap to specific, and the first that applies decides. A path that cannot be
// resolved or has no mount entry gives the default result, writableVolume, so doubt leads to no
// alert. For /media/disk/bin/app on a read-only mount, with /media/disk/share/varnelle present,
// the result is readOnlyVolume with the prefix /media/disk.
LaunchLocation SandboxHelper::launchLocation(const QString &programPath, const std::vector<MountEntry> &mounts)
{
    const QString resolved = resolvedPath(programPath);
    const MountEntry *mount = resolved.isEmpty() ? nullptr : mountEntryForPath(mounts, resolved);
    if (!mount || !mount->readOnly)
        return {};
    if (mount->mountPoint == QLatin1String("/"))
        return {LaunchLocation::Kind::notRelocatable, {}, QStringLiteral("the read-only root holds the system's own programs")};
    const QFileInfo program(resolved);
    const QString binFolder = program.absolutePath();
    const QString prefix = QFileInfo(binFolder).absolutePath();
    // The slash in the second test keeps a neighbour such as /usrdata from matching, while
    // /usr/local still does.
    if (prefix == QLatin1String("/usr") || prefix.startsWith(QLatin1String("/usr/")))
        return {LaunchLocation::Kind::notRelocatable, {}, QStringLiteral("installed by the system under /usr")};
    if (QFileInfo(binFolder).fileName() != QLatin1String("bin")
        || !QFileInfo(prefix + QLatin1Char('/') + resourcesFolder).isDir())
        return {LaunchLocation::Kind::notRelocatable, {},
                QStringLiteral("not an installed copy with its resources (a build tree or a lone program file)")};
    return {LaunchLocation::Kind::readOnlyVolume, prefix, {}};
}

// Works in two passes: the first copies the items to temporary names, the second swaps them in by
// rename. The second pass starts only if the first one finished without a failure.
bool SandboxHelper::copyInstallation(const QString &fromPrefix, const QString &toPrefix, const QString &programName)
{
    const QString tag = QString::number(QCoreApplication::applicationPid());
    const QStringList items = installedItems(fromPrefix, programName);
    QStringList staged;
    bool ok = true;
    // Everything is copied next to its place first, so a failure leaves the target as it was.
    for (const QString &item : items) {
        const QString target = toPrefix + QLatin1Char('/') + item;
        // For process 4711, bin/app is staged as bin/app.varnelle-new-4711. Being in the same
        // folder, it can be renamed into place instead of copied again.
        const QString temporary = target + QStringLiteral(".varnelle-new-") + tag;
        // Noted before the copy begins, so that the clean-up at the end also finds a half-made
        // item.
        staged << temporary;
        // A leftover of the same name has to go first, since QFile::copy and QFile::link fail when
        // the destination exists.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !removeItem(temporary)
            || !copyItem(fromPrefix + QLatin1Char('/') + item, temporary)) {
            ok = false;
            break;
        }
    }
    if (ok) {
        for (int i = 0; i < items.size() && ok; ++i) {
            const QString target = toPrefix + QLatin1Char('/') + items[i];
            const QString old = target + QStringLiteral(".varnelle-old-") + tag;
            const bool hadOld = QFileInfo::exists(target) || QFileInfo(target).isSymLink();
            // QFile::rename does not overwrite, so the old item steps aside first. It is kept
            // until the new one is in place, and goes back if that rename fails.
            if (hadOld && !QFile::rename(target, old)) {
                ok = false;
                break;
            }
            if (!QFile::rename(staged[i], target)) {
                if (hadOld)
                    QFile::rename(old, target);
                ok = false;
                break;
            }
            if (hadOld)
                removeItem(old);
        }
    }
    // After a full swap the temporary names are gone and removeItem finds nothing to do; after a
    // failure this clears what was staged.
    for (const QString &temporary : staged)
        removeItem(temporary);
    return ok;
}

void SandboxHelper::dealWithLaunchFromDiskImage(const Setup &setup)
{
    dealWithLaunch(setup, tr);
}

void SandboxHelper::dealWithLaunchFromDiskImageUntranslated(const Setup &setup)
{
    dealWithLaunch(setup, [](const char *text) { return QString::fromUtf8(text); });
}

void SandboxHelper::dealWithLaunch(const Setup &setup, QString (*tr)(const char *))
{
    systemLog(QStringLiteral("launch path: %1").arg(setup.programPath));
    for (const MountEntry &mount : setup.mounts)
        if (mount.readOnly)
            ov_log("volume: %s: isReadOnly: 1", qUtf8Printable(mount.mountPoint));
    const LaunchLocation location = launchLocation(setup.programPath, setup.mounts);
    if (location.kind == LaunchLocation::Kind::notRelocatable)
        ov_log("started from a read-only volume, left where it is: %s", qUtf8Printable(location.reason));
    if (location.kind != LaunchLocation::Kind::readOnlyVolume)
        return;

    const QString programName = QFileInfo(setup.programPath).fileName();
    const QString target = setup.userPrefix + QStringLiteral("/bin/") + programName;
    const bool copyExists = QFileInfo::exists(target);
    // The bin folder may not exist yet, so the question is put to the nearest folder above it that
    // does, where mkpath would have to begin.
    const bool writable = isWritablePath(nearestExisting(setup.userPrefix + QStringLiteral("/bin")));

    const QString firstSentences =
        tr("You have launched this application from a read-only disk image, which may impair its performance and "
           "will cause it to disappear once the disk image is unmounted.")
        + QStringLiteral("\n\n") + tr("We recommend launching from the Applications folder.");
    const QString justContinue = tr("Just Continue Launching this Copy");
    AlertPresenter::Alert alert;
    alert.style = AlertPresenter::Style::informational;
    enum class Choice { nothing, startExisting, copyAndStart };
    // Runs parallel to alert.buttons: the choice at an index is what the button at that index
    // does. Change the two lists together, or a button will carry out another one's action.
    std::vector<Choice> choices;
    if (copyExists && writable) {
        alert.title = tr("Should we copy this application to the Applications folder and launch it from there?");
        alert.text = firstSentences + QStringLiteral("\n\n")
                     + tr("Futhermore, another copy of this application already exists in the Application folder, "
                          "so you need to decide which one to launch.");
        alert.buttons = {tr("Launch Existing Version"), tr("Copy & Launch This Version"), justContinue};
        choices = {Choice::startExisting, Choice::copyAndStart, Choice::nothing};
    } else if (copyExists) {
        alert.title = tr("It is not recommended to launch this application from a read-only disk image.");
        alert.text = firstSentences;
        alert.buttons = {tr("Launch Existing Version in the Applications Folder"), justContinue};
        choices = {Choice::startExisting, Choice::nothing};
    } else if (writable) {
        alert.title = tr("It is not recommended to launch this application from a read-only disk image.");
        alert.text = firstSentences;
        alert.buttons = {tr("Copy to Applications Folder & Launch"), justContinue};
        choices = {Choice::copyAndStart, Choice::nothing};
    } else {
        // With no copy to start and no place to write one there is nothing to offer, so the launch
        // goes on without an alert.
        return;
    }
    const int button = AlertPresenter::current().ask(alert, nullptr).button;
    // An answer outside the list, such as a negative number, counts as continuing with this copy.
    const Choice choice = button >= 0 && button < int(choices.size()) ? choices[size_t(button)] : Choice::nothing;
    if (choice == Choice::nothing)
        return;
    if (choice == Choice::copyAndStart && !copyInstallation(location.prefix, setup.userPrefix, programName)) {
        AlertPresenter::Alert failure;
        failure.style = AlertPresenter::Style::informational;
        failure.title = tr("Could not copy application to Applications folder.");
        failure.buttons = {tr("OK")};
        AlertPresenter::current().ask(failure, nullptr);
    }
    // This instance ends only after start has reported success; otherwise it goes on running, so
    // the user is not left without a program.
    if (setup.start && setup.start(target) && setup.terminate)
        setup.terminate();
}

} // namespace varnelle
