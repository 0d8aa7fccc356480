#include "probe.h"

#include "mediatool.h"
#include "messages.h"
#include "toolfailure.h"
#include "toolpath.h"

#include <QObject>
#include <QStringList>

#include <cmath>
#include <optional>

namespace {

void setError(QString *errorText, const QString &text)
{
    if (errorText)
        *errorText = text;
}

// The rate as ffprobe wrote it: a plain number, or a fraction such as "88200/2".
std::optional<double> parseRate(const QString &field)
{
    bool ok = false;
    const double plain = field.toDouble(&ok);
    if (ok)
        return plain;
    if (!field.contains(QLatin1Char('/')))
        return std::nullopt;
    const QStringList pieces = field.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    bool numeratorOk = false;
    bool denominatorOk = false;
    const double numerator = pieces.at(0).toDouble(&numeratorOk);
    const double denominator = pieces.at(1).toDouble(&denominatorOk);
    if (!numeratorOk || !denominatorOk || denominator == 0.0)
        return std::nullopt;
    return numerator / denominator;
}

} // namespace

bool probeAudio(const QString &inputPath, AudioInfo *info, QString *errorText, QString *sampleFormat)
{
    if (!info)
        return false;

    ToolRun run;
    run.program = QStringLiteral("ffprobe");
    run.arguments = {QStringLiteral("-v"),
                     QStringLiteral("error"),
                     QStringLiteral("-select_streams"),
                     QStringLiteral("a:0"),
                     QStringLiteral("-show_entries"),
                     QStringLiteral("stream=sample_rate,channels,sample_fmt"),
                     QStringLiteral("-of"),
                     QStringLiteral("csv=p=0"),
                     toolPathArgument(inputPath)};
    run.channels = QProcess::SeparateChannels;
    run.startTimeout = 30000;
    // The probe prints little; all of it explains a failure.
    run.errorTailLimit = -1;
    const ToolResult result = runTool(run);
    if (!result.started) {
        setError(errorText, Quorrin::tr(QuorrinText::ffprobeNotStarted).arg(result.errorString));
        return false;
    }

    const QString answer = QString::fromUtf8(result.standardOutput).trimmed();

    if (!toolSucceeded(result)) {
        setError(errorText, toolFailureText(QStringLiteral("ffprobe"), result));
        return false;
    }
    if (answer.isEmpty()) {
        setError(errorText, Quorrin::tr(QuorrinText::noAudioStream));
        return false;
    }

    QString firstLine;
    const QStringList lines = answer.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        firstLine = lines.first().trimmed();
    QStringList fields = firstLine.split(QLatin1Char(','), Qt::KeepEmptyParts);
    // ffprobe writes the sample format before the rate, whatever the order
    // asked; an answer without it (two fields, or a number first) is read
    // as rate and channels.
    QString format;
    if (fields.size() >= 3 && !parseRate(fields.at(0).trimmed()))
        format = fields.takeFirst().trimmed();
    if (fields.size() < 2) {
        setError(errorText, Quorrin::tr(QuorrinText::ffprobeUnreadable).arg(answer));
        return false;
    }

    const QString rateField = fields.at(0).trimmed();
    const QString channelField = fields.at(1).trimmed();

    // An infinite or not-a-number rate, or one too large to count frames in
    // 64 bits, can never be used for the frame arithmetic of the run.
    const std::optional<double> rate = parseRate(rateField);
    if (!rate || !std::isfinite(*rate) || !(*rate > 0.0) || *rate >= 9.2e18) {
        setError(errorText, Quorrin::tr(QuorrinText::badSampleRate).arg(rateField));
        return false;
    }

    bool channelsOk = false;
    const int channels = channelField.toInt(&channelsOk, 10);
    if (!channelsOk || channels <= 0) {
        setError(errorText, Quorrin::tr(QuorrinText::badChannelCount).arg(channelField));
        return false;
    }

    info->sampleRate = std::llround(*rate);
    info->channels = channels;
    if (sampleFormat)
        *sampleFormat = format;
    return true;
}
