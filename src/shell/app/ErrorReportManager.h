#pragma once

#include <QString>

#include <functional>

namespace varnelle {

// Writes a diagnostic report the user can send to the maker: an introduction, the version and the time,
// and what the diagnostic script prints, into VRNA_error_report.txt in the application's data folder,
// then shows it. A new report replaces the previous one. Failures are silent. Main thread.
class ErrorReportManager {
public:
    static inline const QString reportFileName = QStringLiteral("VRNA_error_report.txt");
    static inline const QString scriptResource = QStringLiteral("scripts/error_reporting.sh");

    // Where the report goes, what makes it and how it is shown.
    struct Setup {
        QString folder;      // the report's folder, made when missing
        QString scriptPath;  // the diagnostic /bin/sh script
        QString programPath; // handed to the script as its one argument
        std::function<void(const QString &reportPath)> show; // reveals and opens the report
    };
    // The application's data folder, the shipped script, this program, and the file manager.
    static Setup standardSetup();

    // The menu command: a report with the standard introduction and no body.
    static void writeErrorReport(const Setup &setup = standardSetup());
    // A report about an error just met, asking the user to send it to the maker's support.
    static void writeErrorReportWithException(const QString &name, const QString &reason, const QString &details,
                                              const Setup &setup = standardSetup());
    // Builds, writes and shows the report; answers the report's path.
    static QString writeErrorReportWithString(const QString &body, const QString &title,
                                              const Setup &setup = standardSetup());

    // Runs the script with /bin/sh, its arguments passed as they are (never through a command line),
    // and answers its output: UTF-8 when it is, otherwise read as ISO 8859-2. Empty when it cannot run.
    static QString runScript(const QString &scriptPath, const QStringList &arguments);
    // Output bytes as text: UTF-8 when they are valid UTF-8, else ISO 8859-2.
    static QString decodeOutput(const QByteArray &bytes);
};

} // namespace varnelle
