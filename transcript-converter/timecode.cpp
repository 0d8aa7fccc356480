#include "timecode.h"

#include <QStringList>

namespace {

constexpr int frameMilliseconds = 40; // 25 frames per second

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

// Players drop cues whose times run past their field (00:00:00.1000), so a
// timecode with a field out of range is carried over into a proper time.
// Returns an empty text when the timecode needs no carrying.
QString normalisedTime(const QStringList &parts)
{
    qint64 hours = 0, minutes = 0, seconds = 0, frames = 0;
    if (!wholeNumber(parts.at(0), &hours) || !wholeNumber(parts.at(1), &minutes)
        || !wholeNumber(parts.at(2), &seconds) || !wholeNumber(parts.at(3), &frames))
        return QString();
    if (minutes < 60 && seconds < 60 && frames < 25)
        return QString();

    const qint64 total = ((hours * 60 + minutes) * 60 + seconds) * 1000 + frames * frameMilliseconds;
    const QLatin1Char zero('0');
    return QStringLiteral("%1:%2:%3.%4")
            .arg(total / 3600000, 2, 10, zero)
            .arg(total / 60000 % 60, 2, 10, zero)
            .arg(total / 1000 % 60, 2, 10, zero)
            .arg(total % 1000, 3, 10, zero);
}

} // namespace

QString convertTimecode(const QString &timecode)
{
    const QStringList parts = timecode.split(QLatin1Char(':'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() != 4)
        return timecode;

    bool ok = false;
    const int frames = parts.at(3).toInt(&ok, 10);
    if (!ok)
        return QStringLiteral("%1:%2:%3.000").arg(parts.at(0), parts.at(1), parts.at(2));

    const QString normalised = normalisedTime(parts);
    if (!normalised.isEmpty())
        return normalised;

    const double exact = frames / 25.0 * 1000.0;
    const qint64 milliseconds = static_cast<qint64>(exact >= 0 ? exact + 0.5 : exact - 0.5);
    const QString millisecondText = QStringLiteral("%1").arg(milliseconds, 3, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3.%4").arg(parts.at(0), parts.at(1), parts.at(2), millisecondText);
}
