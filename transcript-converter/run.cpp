#include "run.h"

#include "transcript.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QTextStream>

#include <cstdio>

namespace {

void writeMessage(FILE *stream, const QString &message)
{
    QTextStream out(stream, QIODevice::ReadWrite);
    out << message;
}

} // namespace

int runLindrow(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lindrow"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QObject::tr("Convert HH:MM:SS:FF transcripts into WebVTT"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption inputOption(QStringLiteral("input"),
                                         QObject::tr("Path to the input transcript file"),
                                         QStringLiteral("file"));
    const QCommandLineOption outputOption(QStringLiteral("output"),
                                          QObject::tr("Path to the output VTT file"),
                                          QStringLiteral("file"));
    parser.addOption(inputOption);
    parser.addOption(outputOption);
    parser.process(app);

    const QString inputFile = parser.value(inputOption);
    const QString outputFile = parser.value(outputOption);
    if (inputFile.isEmpty() || outputFile.isEmpty()) {
        writeMessage(stderr, QObject::tr("Usage: lindrow --input input.txt --output output.vtt\n"));
        parser.showHelp(1);
    }

    QFile input(inputFile);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text)) {
        writeMessage(stderr, QObject::tr("Error reading input file: %1\n").arg(input.errorString()));
        return 1;
    }
    QString transcript;
    {
        QTextStream in(&input);
        transcript = in.readAll();
    }
    input.close();

    const QString webVtt = convertTranscript(transcript);

    QFile output(outputFile);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Text)) {
        writeMessage(stderr, QObject::tr("Error writing output file: %1\n").arg(output.errorString()));
        return 1;
    }
    bool written = false;
    {
        QTextStream out(&output);
        out << webVtt;
        out.flush();
        written = out.status() == QTextStream::Ok;
    }
    // A full disk or a broken device shows only when the buffered bytes reach
    // it, so the flush and the close are checked before success is claimed.
    written = output.flush() && written;
    QString reason = output.errorString();
    output.close();
    if (written && output.error() != QFileDevice::NoError) {
        written = false;
        reason = output.errorString();
    }
    if (!written) {
        writeMessage(stderr, QObject::tr("Error writing output file: %1\n").arg(reason));
        return 1;
    }

    writeMessage(stdout, QObject::tr("Successfully converted %1 to %2\n").arg(inputFile, outputFile));
    return 0;
}
