#ifndef QUORRIN_TESTS_WORKFOLDER_H
#define QUORRIN_TESTS_WORKFOLDER_H

// The working folder the refusal tables run in, in-process and through the
// binary alike: their rows name these files, so both tables must see the
// same ones.

#include <QDir>
#include <QFile>
#include <QString>

// Makes `work` with a folder named like a recording, the tone as talk.wav,
// noext, talk.Flac and occupied, and an empty notes.txt. Empty when all is
// made, otherwise what could not be.
inline QString fillWorkFolder(const QString &work, const QString &toneWav)
{
    if (!QDir().mkpath(work) || !QDir(work).mkpath(QStringLiteral("folder.wav")))
        return QStringLiteral("cannot make ") + work;
    for (const char *name : {"talk.wav", "noext", "talk.Flac", "occupied"}) {
        if (!QFile::copy(toneWav, work + u'/' + QLatin1String(name)))
            return QStringLiteral("cannot copy the tone to ") + QLatin1String(name);
    }
    QFile text(work + QStringLiteral("/notes.txt"));
    if (!text.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot make notes.txt");
    return QString();
}

#endif
