#ifndef QUORRIN_TESTS_STANDINENV_H
#define QUORRIN_TESTS_STANDINENV_H

// Runs the operations under test against the stand-in ffmpeg and ffprobe of
// standins/, which this process's children find first on PATH, or against
// no media tool at all.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>

inline QByteArray originalPath()
{
    static const QByteArray path = qgetenv("PATH");
    return path;
}

inline void clearStandinSettings()
{
    const QStringList names = QProcessEnvironment::systemEnvironment().keys();
    for (const QString &name : names) {
        if (name.startsWith(QLatin1String("FFMPEG_")) || name.startsWith(QLatin1String("FFPROBE_")))
            qunsetenv(name.toLocal8Bit().constData());
    }
}

inline void useStandins()
{
    clearStandinSettings();
    qputenv("PATH", QByteArray(STANDIN_DIR) + ':' + originalPath());
}

// A search path on which no program is found: emptyDir holds nothing.
inline void useNoTools(const QString &emptyDir)
{
    clearStandinSettings();
    qputenv("PATH", QFile::encodeName(emptyDir));
}

inline void useRealTools()
{
    clearStandinSettings();
    qputenv("PATH", originalPath());
}

// The calls a stand-in recorded in its log: one argument list per call.
inline QList<QStringList> recordedCalls(const QString &logPath)
{
    QList<QStringList> calls;
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    QStringList current;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line == "----") {
            calls.append(current);
            current.clear();
        } else {
            current.append(QString::fromUtf8(line));
        }
    }
    return calls;
}

#endif
