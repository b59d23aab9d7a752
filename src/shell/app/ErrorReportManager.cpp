/*
 * Assembles a plain-text diagnostic report, stores it in one file and hands its path to a display
 * callback. The two public report commands only prepare a title and body;
 * writeErrorReportWithString() adds the version, time and script output, writes the file and then
 * shows it. Script output passes through decodeOutput(), since its encoding is not known
 * beforehand. Folder, script, program and display all come from the Setup, so a caller can replace
 * each of them.
 */
#include "shell/app/ErrorReportManager.h"

#include "platform/AppText.h"
#include "platform/BuildSettings.h"
#include "platform/FilePath.h"
#include "platform/Resources.h"
#include "platform/files/LockedFile.h"
#include "platform/process/ScriptRunner.h"
#include "shell/app/FileManagerReveal.h"
#include "shell/app/SandboxHelper.h"
#include "shell/text/Versions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

#include <unicode/ucnv.h>

#include <memory>

namespace varnelle {

namespace {

QString separatorLine()
{
    return QStringLiteral("\n\n---------\n\n");
}

// Converts with ICU and falls back to Latin-1 when the converter cannot be opened or the
// conversion fails, so some text always comes back. The choice matters for letters above ASCII:
// byte 0xB1 is "ą" in ISO 8859-2 but "±" in Latin-1.
QString latin2(const QByteArray &bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter *)> converter(ucnv_open("ISO-8859-2", &status), ucnv_close);
    if (U_FAILURE(status))
        return QString::fromLatin1(bytes);
    QString text(bytes.size(), Qt::Uninitialized); // one UTF-16 unit per byte in a single-byte encoding
    const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(text.data()), int32_t(text.size()),
                                         bytes.constData(), int32_t(bytes.size()), &status);
    // A result that fills the buffer exactly leaves no room for a terminator; ICU reports that as
    // a warning, which U_FAILURE does not count as a failure.
    if (U_FAILURE(status))
        return QString::fromLatin1(bytes);
    text.truncate(length);
    return text;
}

} // namespace

QString ErrorReportManager::decodeOutput(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes an error, instead of keeping it
    // for a later call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Must be a QString, not auto: decode() returns a lazy object, and hasError() means something
    // only after the conversion has run.
    const QString text = utf8.decode(bytes);
    // One invalid byte switches the whole output to ISO 8859-2, so a valid two-byte UTF-8 letter
    // elsewhere in it then becomes two characters.
    return utf8.hasError() ? latin2(bytes) : text;
}

ErrorReportManager::Setup ErrorReportManager::standardSetup()
{
    // The values follow the order of Setup's fields; the first three are all strings, so swapping
    // them would still compile.
    return {SandboxHelper::getApplicationSupportFolderPath(), resourcePath(scriptResource),
            QCoreApplication::applicationFilePath(), [](const QString &reportPath) {
                // Without a file manager the user has been told where the report is; nothing else opens it.
                if (revealInFileManager(reportPath))
                    QDesktopServices::openUrl(localFileUrl(reportPath));
            }};
}

void ErrorReportManager::writeErrorReport(const Setup &setup)
{
    const QString title =
        tr("This report contains information designed to make it easier for us to track down problems and make %1 "
           "an even better product.")
            .arg(applicationProductName())
        + QStringLiteral("\n\n")
        + tr("When you report a problem to us, we may ask you to create and send us this report to help us see "
             "exactly what happened on your Mac and what your configuration is like. This will save you having to "
             "laboriously assemble the information from different sources.")
        + separatorLine();
    writeErrorReportWithString(QString(), title, setup);
}

void ErrorReportManager::writeErrorReportWithException(const QString &name, const QString &reason,
                                                       const QString &details, const Setup &setup)
{
    // The three-string arg() substitutes in a single pass, so a "%2" inside the error's own name
    // or reason stays as it is. Chained calls would replace it.
    const QString body = QStringLiteral("Exception caught:\n%1: %2\n%3\n\n").arg(name, reason, details);
    const QString title =
        tr("This report contains information about the problem %1 has just encountered. Please send this file "
           "to our support (%2), so that we can track the problem down.")
            .arg(applicationProductName(), QString::fromUtf8(build::contactUrl))
        + separatorLine();
    writeErrorReportWithString(body, title, setup);
}

QString ErrorReportManager::writeErrorReportWithString(const QString &body, const QString &title, const Setup &setup)
{
    // The time is taken in UTC, which is what makes the fixed "+0000" true.
    const QString time = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    // arg() applies to the version line alone; the title and body are joined by plain
    // concatenation, so percent signs in them survive.
    QString text = title + QStringLiteral("Version: %1 Time: %2\n\n").arg(QString::fromUtf8(build::version), time);
    text += body;

    const QString reportPath = QDir(setup.folder).filePath(reportFileName);
    QDir().mkpath(setup.folder);
    // The script finishes before the file is touched, so the previous report stays in place while
    // it runs.
    text += QLatin1Char('\n') + runScript(setup.scriptPath, {setup.programPath}) + QLatin1Char('\n');
    // The new report replaces the old one whole, or the old one stays.
    replaceFileAtomically(reportPath, text.toUtf8(), 0644);
    if (setup.show)
        setup.show(reportPath);
    return reportPath;
}

QString ErrorReportManager::runScript(const QString &scriptPath, const QStringList &arguments)
{
    // Without a script the report is still written, with an empty block where the output would be.
    if (scriptPath.isEmpty())
        return QString();
    QList<QByteArray> argumentBytes;
    for (const QString &argument : arguments)
        argumentBytes << nativePath(argument);
    ScriptRunOptions options;
    options.interpreter = QStringLiteral("/bin/sh");
    options.mergeStandardOutput = true;
    options.timeLimit = std::chrono::seconds(60);
    // An absolute path, so that the shell never reads a script name beginning with "-" as an option.
    const ScriptResult result = ScriptRunner::run(QFileInfo(scriptPath).absoluteFilePath(), argumentBytes, options);
    return decodeOutput(result.output);
}

} // namespace varnelle
