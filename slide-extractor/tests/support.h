#pragma once

// Helpers shared by the tessary tests.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

inline QImage solidImage(const QColor &colour, int width = 8, int height = 6,
                         QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

inline bool writeSolidPng(const QString &path, const QColor &colour, int width = 8, int height = 6)
{
    return solidImage(colour, width, height).save(path, "PNG");
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// Names in a directory (files and folders, no dot entries), sorted.
inline QStringList directoryNames(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Runs work() with the process's standard output and standard error sent to
// files, and hands back what was written to each.
inline void captureOutput(const QString &folder, const std::function<void()> &work,
                          QByteArray *out, QByteArray *err)
{
    const QString outPath = folder + QStringLiteral("/captured-out");
    const QString errPath = folder + QStringLiteral("/captured-err");
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(1);
    const int savedErr = dup(2);
    const int outFile = open(QFile::encodeName(outPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFile = open(QFile::encodeName(errPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(outFile, 1);
    dup2(errFile, 2);
    work();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(outFile);
    close(errFile);
    close(savedOut);
    close(savedErr);
    *out = readBytes(outPath);
    *err = readBytes(errPath);
    QFile::remove(outPath);
    QFile::remove(errPath);
}

struct ProgramResult
{
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

inline ProgramResult runProgram(const QString &program, const QStringList &arguments,
                                const QString &workingDirectory,
                                const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    process.setProcessEnvironment(environment);
    process.start();
    process.closeWriteChannel();
    ProgramResult result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitCode();
    result.exitStatus = process.exitStatus();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}
