#pragma once

// What the tests of the where-from, shooting-date, folder-date, metadata and time-zone actions share: one
// item run as the processing loop runs it, what exiftool reads of a file, and the shared media fixtures.

#include "core/actions/ActionContract.h"
#include "core/actions/ErrorMessageHelper.h"
#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

namespace varnelle::test {

// The prepare answer, and the output context when the answer was "proceed" (empty otherwise).
struct ItemRun {
    QString token;
    QVariantMap output;
    bool proceeded() const { return token == QLatin1String(ErrorMessageHelper::DO_NOT_ASK_AND_PROCEED); }
    QString errorTitle() const { return output.value(QString::fromLatin1(outputkeys::errorTitle)).toString(); }
};

inline ItemRun runActionItem(Action &action, const QString &path)
{
    const QVariantMap input{{QString::fromLatin1(contextkeys::inputPath), path}};
    ItemRun run;
    action.batchWillStart();
    run.token = action.prepareWithInputContext(input);
    if (run.proceeded())
        action.executeWithInputContext(input, run.output);
    return run;
}

// Every tag exiftool reads as "Group1:Tag" -> printed value (movie header dates as UTC), leaving out what
// describes the file rather than its metadata.
inline QMap<QString, QString> exiftoolTagsOf(const QString &path, const QStringList &only = {})
{
    QStringList arguments{"-s", "-G1", "-a", "-api", "QuickTimeUTC", "--File:all", "--System:all",
                          "--ExifTool:all", "--Composite:all"};
    arguments += only;
    arguments << path;
    QByteArray out;
    EXPECT_EQ(runProgram("exiftool", arguments, &out), 0);
    QMap<QString, QString> tags;
    for (const QByteArray &line : out.split('\n')) {
        const int close = line.indexOf(']');
        const int colon = line.indexOf(':', close);
        if (close < 0 || colon < 0)
            continue;
        const QString group = QString::fromUtf8(line.mid(1, close - 1)).trimmed();
        const QString tag = QString::fromUtf8(line.mid(close + 1, colon - close - 1)).trimmed();
        tags.insert(group + QLatin1Char(':') + tag, QString::fromUtf8(line.mid(colon + 1)).trimmed());
    }
    return tags;
}

// A 16 × 16 picture made by ImageMagick, then given the exiftool assignments ("-DateTimeOriginal=...").
inline QString makeTaggedPicture(const QString &path, const QStringList &assignments)
{
    EXPECT_EQ(runProgram("convert", {"-size", "16x16", "gradient:red-blue", path}), 0);
    if (!assignments.isEmpty()) {
        QStringList arguments{"-q", "-overwrite_original"};
        arguments += assignments;
        arguments << path;
        EXPECT_EQ(runProgram("exiftool", arguments), 0);
    }
    return path;
}

} // namespace varnelle::test
