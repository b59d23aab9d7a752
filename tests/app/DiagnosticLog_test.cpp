/*
 * Runs the real program as a child process with a settings folder of its own, gathers its standard
 * error until the launch message appears, then kills it and checks the format, process number and
 * time of that line.
 */
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using varnelle::test::TempDir;

// The program as a user starts it, with fresh settings: "loggerIsOn" is on by default, so its log
// lines reach standard error, each with the time, the process name and the process number.
TEST(DiagnosticLog, TheProgramWritesItsLogLinesWithTimeNameAndProcessNumber)
{
    TempDir config;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    QProcess program;
    program.setProcessEnvironment(environment);
    const QDateTime started = QDateTime::currentDateTime();
    program.start(QStringLiteral(VARNELLE_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted()) << program.errorString().toStdString();
    // Read while the child runs, because QProcess gives 0 once it has ended.
    const qint64 pid = program.processId();

    const QString launched = QStringLiteral("Varnelle 7 has finished launching");
    QString errorOutput;
    const QDeadlineTimer deadline(60000);
    while (!errorOutput.contains(launched) && !deadline.hasExpired() && program.state() == QProcess::Running) {
        program.waitForReadyRead(200);
        errorOutput += QString::fromUtf8(program.readAllStandardError());
    }
    program.kill();
    program.waitForFinished();
    // Picks up what arrived after the loop's last read, such as the final lines of a program that
    // ended by itself.
    errorOutput += QString::fromUtf8(program.readAllStandardError());

    // With the multiline option, ^ and $ match at each line, so the captures are one line's time,
    // process number and message.
    const QRegularExpression line(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}) varnelle\\[(\\d+)\\] (.*)$"),
                                  QRegularExpression::MultilineOption);
    QRegularExpressionMatch found;
    for (auto it = line.globalMatch(errorOutput); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(3) == launched)
            found = match;
    }
    ASSERT_TRUE(found.hasMatch()) << "standard error:\n" << errorOutput.toStdString();
    EXPECT_EQ(found.captured(2).toLongLong(), pid);
    // The text carries no zone, so it is read as local time. A stamp in UTC would be hours early
    // east of Greenwich and fail the last check, or hours ahead west of it and fail the one
    // before.
    const QDateTime stamp = QDateTime::fromString(found.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    ASSERT_TRUE(stamp.isValid());
    EXPECT_GE(stamp.msecsTo(QDateTime::currentDateTime()), 0);
    EXPECT_GE(started.msecsTo(stamp), -1000) << "the time is the local time of the line";
}
