#pragma once

// Runs a program that is not ours (zip tools, image tools, PDF probes) and collects what it
// printed. A test whose tool is missing says so and skips that check.
#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace ExternalTool {

inline bool HaveTool(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

struct ToolRun
{
    int exitCode = -1; // -1: it did not start or did not end normally
    QByteArray output; // standard output and error together
};

inline ToolRun RunTool(const QString &program, const QStringList &arguments,
                       const QString &workDir = QString(), const QByteArray &input = QByteArray())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForStarted(10000))
        return run;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    run.output = process.readAll();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

} // namespace ExternalTool
