#include "timecode.h"

#include <QStringList>

namespace {

// A field counts as a whole number only when it is made of ASCII digits, so
// signs, spaces and other digit scripts keep the literal form.
bool wholeNumber(const QString &field, qint64 *value)
{
    if (field.isEmpty() || field.size() > 12)
        return false;
    for (QChar c : field) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    *value = field.toLongLong();
    return true;
}

// Milliseconds are rounded to the nearest one, halves away from zero (at
// 29.97 frame 15 lasts until 500.5 ms and is written .501), so a time never
// depends on floating-point luck.
qint64 roundedDivision(qint64 numerator, qint64 denominator)
{
    if (numerator < 0)
        return -roundedDivision(-numerator, denominator);
    return (2 * numerator + denominator) / (2 * denominator);
}

// Milliseconds of `frames` frames: 1000/nominal each, or 1001/nominal at the
// NTSC rates.
qint64 frameMilliseconds(qint64 frames, const FrameRate &rate)
{
    return roundedDivision(frames * (rate.ntsc ? 1001 : 1000), rate.nominal);
}

QString clockText(qint64 milliseconds)
{
    const QLatin1Char zero('0');
    return QStringLiteral("%1:%2:%3.%4")
        .arg(milliseconds / 3600000, 2, 10, zero)
        .arg(milliseconds / 60000 % 60, 2, 10, zero)
        .arg(milliseconds / 1000 % 60, 2, 10, zero)
        .arg(milliseconds % 1000, 3, 10, zero);
}

QString dropFrameLabel(qint64 labelled, int nominal)
{
    const QLatin1Char zero('0');
    const qint64 perSecond = nominal;
    return QStringLiteral("%1:%2:%3;%4")
        .arg(labelled / (3600 * perSecond), 2, 10, zero)
        .arg(labelled / (60 * perSecond) % 60, 2, 10, zero)
        .arg(labelled / perSecond % 60, 2, 10, zero)
        .arg(labelled % perSecond, 2, 10, zero);
}

} // namespace

bool parseFrameRate(const QString &text, FrameRate *rate)
{
    static const struct
    {
        const char *text;
        int nominal;
        bool ntsc;
    } rates[] = {
        {"24", 24, false}, {"25", 25, false},    {"30", 30, false},   {"48", 48, false},   {"50", 50, false},
        {"60", 60, false}, {"23.976", 24, true}, {"29.97", 30, true}, {"59.94", 60, true},
    };
    for (const auto &candidate : rates) {
        if (text == QLatin1String(candidate.text)) {
            rate->nominal = candidate.nominal;
            rate->ntsc = candidate.ntsc;
            return true;
        }
    }
    return false;
}

QString frameRateText(const FrameRate &rate)
{
    if (!rate.ntsc)
        return QString::number(rate.nominal);
    switch (rate.nominal) {
    case 24:
        return QStringLiteral("23.976");
    case 30:
        return QStringLiteral("29.97");
    default:
        return QStringLiteral("59.94");
    }
}

int droppedFramesPerMinute(const FrameRate &rate)
{
    if (!rate.ntsc || rate.nominal == 24)
        return 0;
    return rate.nominal / 15; // 2 at 29.97, 4 at 59.94
}

TimecodeReading readTimecode(const QString &timecode, const FrameRate &rate)
{
    TimecodeReading reading;

    // A ';' as the last separator marks drop-frame, where the rate has it.
    QString fields = timecode;
    const int dropped = droppedFramesPerMinute(rate);
    bool dropFrame = false;
    if (dropped > 0) {
        const qsizetype semicolon = fields.lastIndexOf(QLatin1Char(';'));
        if (semicolon >= 0 && semicolon > fields.lastIndexOf(QLatin1Char(':'))) {
            fields[semicolon] = QLatin1Char(':');
            dropFrame = true;
        }
    }

    const QStringList parts = fields.split(QLatin1Char(':'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() != 4) {
        reading.text = timecode;
        return reading;
    }

    bool ok = false;
    const int frames = parts.at(3).toInt(&ok, 10);
    if (!ok) {
        reading.text = QStringLiteral("%1:%2:%3.000").arg(parts.at(0), parts.at(1), parts.at(2));
        return reading;
    }

    qint64 hours = 0, minutes = 0, seconds = 0, frameField = 0;
    const bool whole = wholeNumber(parts.at(0), &hours) && wholeNumber(parts.at(1), &minutes)
                       && wholeNumber(parts.at(2), &seconds) && wholeNumber(parts.at(3), &frameField);
    if (whole) {
        reading.frameField = frameField;
        reading.frameCarried = frameField >= rate.nominal;
    }

    // Players drop cues whose times run past their field (00:00:00.1000), so
    // a timecode with a field out of range is carried over into a proper
    // time; at the NTSC rates and for drop-frame the label is not the clock
    // time, so the time is counted from the frame number.
    const bool inRange = minutes < 60 && seconds < 60 && frameField < rate.nominal;
    if (whole && (!inRange || rate.ntsc)) {
        qint64 labelled = ((hours * 60 + minutes) * 60 + seconds) * rate.nominal + frameField;
        qint64 frameNumber = labelled;
        if (dropFrame) {
            const qint64 perMinute = 60 * qint64(rate.nominal);
            const qint64 totalMinutes = labelled / perMinute;
            const qint64 inMinute = labelled % perMinute;
            if (inMinute < dropped && totalMinutes % 10 != 0) {
                labelled += dropped - inMinute;
                reading.skippedFrame = true;
                reading.skippedReadAs = dropFrameLabel(labelled, rate.nominal);
            }
            frameNumber = labelled - dropped * (totalMinutes - totalMinutes / 10);
        }
        reading.milliseconds = frameMilliseconds(frameNumber, rate);
        reading.text = clockText(reading.milliseconds);
        return reading;
    }

    const qint64 milliseconds = frameMilliseconds(frames, rate);
    if (whole)
        reading.milliseconds = ((hours * 60 + minutes) * 60 + seconds) * 1000 + milliseconds;
    const QString millisecondText = QStringLiteral("%1").arg(milliseconds, 3, 10, QLatin1Char('0'));
    reading.text = QStringLiteral("%1:%2:%3.%4").arg(parts.at(0), parts.at(1), parts.at(2), millisecondText);
    return reading;
}

QString convertTimecode(const QString &timecode)
{
    return readTimecode(timecode, FrameRate()).text;
}
