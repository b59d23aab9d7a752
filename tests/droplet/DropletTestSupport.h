#pragma once

// Reading a droplet's launcher back the way a desktop reads it: the Exec value unescaped as a desktop
// entry string, then split into arguments by its quoting rules. Written from the freedesktop.org Desktop
// Entry standard, apart from the code that writes launchers.

#include "support/StoredActions.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnelle::test {


inline std::optional<QString> desktopEntryValue(const QString &path, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (!text.startsWith(key + QLatin1Char('=')))
            continue;
        const QString raw = text.mid(key.size() + 1);
        QString value;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] != QLatin1Char('\\') || i + 1 == raw.size()) {
                value += raw[i];
                continue;
            }
            const QChar next = raw[++i];
            value += next == QLatin1Char('n') ? QChar('\n')
                     : next == QLatin1Char('t') ? QChar('\t')
                     : next == QLatin1Char('r') ? QChar('\r')
                     : next == QLatin1Char('s') ? QChar(' ')
                                                : next;
        }
        return value;
    }
    return std::nullopt;
}

// The launcher's command for the files: %F replaced by them, "%%" by "%". Empty when the line is malformed.
inline QStringList launcherCommand(const QString &desktopFile, const QStringList &files)
{
    const std::optional<QString> exec = desktopEntryValue(desktopFile, QStringLiteral("Exec"));
    if (!exec)
        return {};
    QStringList arguments;
    QString current;
    bool inQuotes = false, hasArgument = false;
    for (qsizetype i = 0; i < exec->size(); ++i) {
        const QChar c = exec->at(i);
        if (inQuotes) {
            if (c == QLatin1Char('\\') && i + 1 < exec->size()) {
                current += exec->at(++i);
            } else if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else if (c == QLatin1Char('%') && i + 1 < exec->size() && exec->at(i + 1) == QLatin1Char('%')) {
                current += QLatin1Char('%');
                ++i;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = hasArgument = true;
        } else if (c == QLatin1Char(' ')) {
            if (hasArgument)
                arguments << current;
            current.clear();
            hasArgument = false;
        } else {
            current += c;
            hasArgument = true;
        }
    }
    if (inQuotes)
        return {};
    if (hasArgument)
        arguments << current;
    QStringList command;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("%F"))
            command += files;
        else
            command << argument;
    }
    return command;
}

} // namespace varnelle::test
