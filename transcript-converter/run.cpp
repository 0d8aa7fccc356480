#include "run.h"

#include "console.h"
#include "encoding.h"
#include "outputfile.h"
#include "timecode.h"
#include "transcript.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QObject>

#include <cstdio>

namespace {

void writeWarning(const TranscriptWarning &warning)
{
    if (warning.line > 0)
        writeConsole(stderr, QObject::tr("warning: line %1: %2\n").arg(QString::number(warning.line), warning.text));
    else
        writeConsole(stderr, QObject::tr("warning: %1\n").arg(warning.text));
}

} // namespace

int runLindrow(int argc, char *argv[])
{
    guardStandardStreams();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lindrow"));
    const int notUtf8 = invalidUtf8Argument(argc, argv);
    if (notUtf8 >= 0) {
        writeConsole(stderr, QObject::tr("Argument is not valid UTF-8: %1\n").arg(QString::fromUtf8(argv[notUtf8])));
        return 1;
    }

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
    const QCommandLineOption fpsOption(
            QStringLiteral("fps"),
            QObject::tr("Frame rate of the timecodes: 24, 25, 30, 48, 50, 60, 23.976, 29.97 or 59.94"),
            QStringLiteral("RATE"), QStringLiteral("25"));
    parser.addOption(inputOption);
    parser.addOption(outputOption);
    parser.addOption(fpsOption);
    parser.process(app);

    const QString inputFile = parser.value(inputOption);
    const QString outputFile = parser.value(outputOption);
    if (inputFile.isEmpty() || outputFile.isEmpty() || !parser.positionalArguments().isEmpty()) {
        writeConsole(stderr, QObject::tr("Usage: lindrow --input input.txt --output output.vtt\n"));
        parser.showHelp(1);
    }

    FrameRate rate;
    const QString fpsText = parser.value(fpsOption);
    if (!parseFrameRate(fpsText, &rate)) {
        writeConsole(stderr, QObject::tr("Invalid fps value: %1\n").arg(fpsText));
        return 1;
    }

    QFile input(inputFile);
    if (!input.open(QIODevice::ReadOnly)) {
        writeConsole(stderr, QObject::tr("Error reading input file: %1\n").arg(input.errorString()));
        return 1;
    }
    const QByteArray bytes = input.readAll();
    input.close();

    int fallbackLine = 0;
    const QString transcript = decodeTranscript(bytes, &fallbackLine);
    if (fallbackLine > 0)
        writeWarning({ fallbackLine, QObject::tr("the input is not valid UTF-8; read as Windows-1252") });

    QList<TranscriptWarning> warnings;
    const QString webVtt = convertTranscript(transcript, rate, &warnings);
    for (const TranscriptWarning &warning : warnings)
        writeWarning(warning);

    QString reason;
    if (!writeOutputFile(outputFile, webVtt.toUtf8(), &reason)) {
        writeConsole(stderr, QObject::tr("Error writing output file: %1\n").arg(reason));
        return 1;
    }

    if (!writeResult(stdout, QObject::tr("Successfully converted %1 to %2\n").arg(inputFile, outputFile), &reason)) {
        writeConsole(stderr, QObject::tr("Error writing standard output: %1\n").arg(reason));
        return 1;
    }
    return 0;
}
