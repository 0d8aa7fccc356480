#include "run.h"

#include "console.h"
#include "encoding.h"
#include "inputfile.h"
#include "messages.h"
#include "options.h"
#include "outputfile.h"
#include "textsink.h"
#include "timecode.h"
#include "transcript.h"
#include "transcriptreader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QObject>

#include <cstdio>
#include <new>

namespace {

void writeWarning(const TranscriptWarning &warning)
{
    if (warning.line > 0)
        writeConsole(stderr, Lindrow::tr(LindrowText::warningAtLine).arg(QString::number(warning.line), warning.text)
                                 + QLatin1Char('\n'));
    else
        writeConsole(stderr, Lindrow::tr(LindrowText::warning).arg(warning.text) + QLatin1Char('\n'));
}

// Everything one conversion holds, owned by the driver so that a failure at
// any point can remove what the run created.
struct ConversionFiles
{
    InputFile input;
    OutputFile output;
    LineReader reader;
};

int failReading(ConversionFiles *files, const QString &reason)
{
    discardOutput(&files->output);
    writeConsole(stderr, Lindrow::tr(LindrowText::readFailed).arg(reason) + QLatin1Char('\n'));
    return 1;
}

int failWriting(ConversionFiles *files, const QString &reason)
{
    discardOutput(&files->output);
    writeConsole(stderr, Lindrow::tr(LindrowText::writeFailed).arg(reason) + QLatin1Char('\n'));
    return 1;
}

// Opens both sides and makes the input safe to read twice.
int prepare(ConversionFiles *files, const QString &inputFile, const QString &outputFile)
{
    QString reason;
    if (!openInputFile(inputFile, &files->input, &reason)) {
        writeConsole(stderr, Lindrow::tr(LindrowText::readFailed).arg(reason) + QLatin1Char('\n'));
        return 1;
    }
    if (!openOutputFile(outputFile, &files->output, &reason))
        return failWriting(files, reason);
    if (!inputIsRegularFile(files->input) || outputOverwrites(files->output, files->input.file.handle())) {
        if (!copyInput(&files->input, &reason))
            return failReading(files, reason);
    }
    return 0;
}

int convert(ConversionFiles *files, const QString &inputFile, const QString &outputFile, const FrameRate &rate)
{
    if (const int failed = prepare(files, inputFile, outputFile))
        return failed;

    QString reason;
    TextEncoding encoding = TextEncoding::Utf8;
    qint64 fallbackLine = 0;
    if (!chooseEncoding(inputDevice(&files->input), &encoding, &fallbackLine, &reason))
        return failReading(files, reason);
    if (fallbackLine > 0)
        writeWarning({fallbackLine, Lindrow::tr(LindrowText::notUtf8Input)});
    if (!startOutput(&files->output, &reason))
        return failWriting(files, reason);

    startReading(&files->reader, inputDevice(&files->input), encoding);
    TextSink out;
    out.fd = files->output.fd;
    FailedSide failedSide = FailedSide::Input;
    if (!convertTranscript(&files->reader, &out, rate, writeWarning, &reason, &failedSide))
        return failedSide == FailedSide::Input ? failReading(files, reason) : failWriting(files, reason);
    if (!finishOutput(&files->output, &reason))
        return failWriting(files, reason);

    // When the text went to standard output, it must be all that is there.
    if (files->output.standardOutput)
        return 0;
    if (!writeResult(stdout, Lindrow::tr(LindrowText::success).arg(inputFile, outputFile) + QLatin1Char('\n'),
                     &reason)) {
        writeConsole(stderr, Lindrow::tr(LindrowText::stdoutFailed).arg(reason) + QLatin1Char('\n'));
        return 1;
    }
    return 0;
}

// Memory grows with the longest line of the input, and a line can be longer
// than the memory there is. Qt's containers report that by throwing
// std::bad_alloc; this is the one place where it is caught, so that the run
// ends with a message, its hidden file removed and the old output untouched,
// instead of an abort.
int convertWithinMemory(const QString &inputFile, const QString &outputFile, const FrameRate &rate)
{
    ConversionFiles files;
    try {
        return convert(&files, inputFile, outputFile, rate);
    } catch (const std::bad_alloc &) {
        discardOutput(&files.output);
        if (files.reader.lineNumber > 0)
            writeConsole(stderr, Lindrow::tr(LindrowText::lineTooLong).arg(QString::number(files.reader.lineNumber))
                                     + QLatin1Char('\n'));
        else
            writeConsole(stderr, Lindrow::tr(LindrowText::outOfMemory) + QLatin1Char('\n'));
        return 1;
    }
}

} // namespace

int runLindrow(int argc, char *argv[])
{
    guardStandardStreams();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lindrow"));
    const int notUtf8 = invalidUtf8Argument(argc, argv);
    if (notUtf8 >= 0) {
        writeConsole(stderr,
                     Lindrow::tr(LindrowText::notUtf8).arg(QString::fromUtf8(argv[notUtf8])) + QLatin1Char('\n'));
        return 1;
    }

    QCommandLineParser parser;
    declareLindrowOptions(&parser);
    parser.process(app);

    LindrowOptions options;
    QString refusal;
    switch (readLindrowOptions(parser, &options, &refusal)) {
    case OptionsRefusal::None:
        break;
    case OptionsRefusal::Usage:
        writeConsole(stderr, refusal + QLatin1Char('\n'));
        parser.showHelp(1);
    case OptionsRefusal::InvalidFps:
        writeConsole(stderr, refusal + QLatin1Char('\n'));
        return 1;
    }
    return convertWithinMemory(options.inputFile, options.outputFile, options.rate);
}
