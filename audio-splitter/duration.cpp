/*
 * Converts compact duration text to seconds and back. parseDuration reads the text as runs of
 * digits and dots, each followed by a unit, and adds up number times unit factor, with one leading
 * minus negating the total. formatDuration rounds to whole nanoseconds. Below a second it writes
 * one decimal value in ms, us or ns. From a second up it writes hour, minute and second fields,
 * with a fraction stripped of trailing zeros.
 */
#include "duration.h"

#include <cmath>
#include <limits>

namespace {

// Accepted like 'u' before 's', for microseconds.
const QChar microSign(0x00B5);

bool isNumberChar(QChar c)
{
    return c.isDigit() || c == QLatin1Char('.');
}

// Drops trailing zeros of a decimal text, and then the dot if nothing follows it.
QString withoutTrailingZeros(QString text)
{
    if (!text.contains(QLatin1Char('.')))
        return text;
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

std::optional<double> parseDuration(const QString &input)
{
    // One syntax: no white space around the value either.
    QString text = input;
    if (text.isEmpty())
        return std::nullopt;

    bool negative = false;
    // The minus applies to the whole sum: "-1m30s" gives -90.
    if (text.startsWith(QLatin1Char('-'))) {
        negative = true;
        text.remove(0, 1);
    }

    double total = 0.0;
    qsizetype pos = 0;
    const qsizetype length = text.size();
    while (pos < length) {
        qsizetype runEnd = pos;
        while (runEnd < length && isNumberChar(text.at(runEnd)))
            ++runEnd;
        // A unit with no number before it ends the parse, as the second 'm' of "5mm" does.
        if (runEnd == pos)
            return std::nullopt;

        bool ok = false;
        const double number = text.mid(pos, runEnd - pos).toDouble(&ok);
        if (!ok)
            return std::nullopt;
        // Every number needs its unit: a bare "300" is refused rather than guessed.
        if (runEnd == length)
            return std::nullopt;

        const QChar unit = text.at(runEnd);
        // This look-ahead tells "ms" from minutes: "1ms" gives 0.001, while in "1m30s" the 'm' is
        // followed by '3' and gives 60.
        const bool followedByS = runEnd + 1 < length && text.at(runEnd + 1) == QLatin1Char('s');
        double factor = 0.0;
        qsizetype unitLength = 1;
        if (unit == QLatin1Char('h')) {
            factor = 3600.0;
        } else if (unit == QLatin1Char('m')) {
            if (followedByS) {
                factor = 0.001;
                unitLength = 2;
            } else {
                factor = 60.0;
            }
        } else if (unit == QLatin1Char('s')) {
            factor = 1.0;
        } else if ((unit == QLatin1Char('u') || unit == microSign) && followedByS) {
            factor = 0.000001;
            unitLength = 2;
        } else if (unit == QLatin1Char('n') && followedByS) {
            factor = 0.000000001;
            unitLength = 2;
        } else {
            return std::nullopt;
        }

        total += factor * number;
        pos = runEnd + unitLength;
    }

    return negative ? -total : total;
}

QString formatDuration(double seconds)
{
    const qint64 nanos = std::llround(seconds * 1000000000.0);
    if (nanos == 0)
        return QStringLiteral("0s");

    const bool negative = nanos < 0;
    // The magnitude of the smallest 64-bit value does not fit; it is far
    // beyond any recording length, so it is simply clamped.
    const qint64 magnitude =
        negative ? (nanos == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -nanos) : nanos;

    QString text;
    // Below one second a single unit is used. For example, 0.0123 s is 12300000 ns, which is at
    // least 1000000, so it becomes 12.3 and is written as "12.3ms".
    if (magnitude < 1000000000LL) {
        double value = 0.0;
        QString unit;
        if (magnitude >= 1000000LL) {
            value = double(magnitude) / 1000000.0;
            unit = QStringLiteral("ms");
        } else if (magnitude >= 1000LL) {
            value = double(magnitude) / 1000.0;
            unit = QStringLiteral("us");
        } else {
            value = double(magnitude);
            unit = QStringLiteral("ns");
        }
        text = withoutTrailingZeros(QString::number(value, 'f', 9)) + unit;
    } else {
        // 3601 s gives 1h, 0m and 1s. Minutes are written whenever hours are, so the text is
        // "1h0m1s".
        const qint64 hours = magnitude / 3600000000000LL;
        const qint64 minutes = (magnitude % 3600000000000LL) / 60000000000LL;
        const qint64 wholeSeconds = (magnitude % 60000000000LL) / 1000000000LL;
        const qint64 rest = magnitude % 1000000000LL;
        if (hours > 0)
            text += QString::number(hours) + QLatin1Char('h') + QString::number(minutes) + QLatin1Char('m');
        else if (minutes > 0)
            text += QString::number(minutes) + QLatin1Char('m');
        text += QString::number(wholeSeconds);
        if (rest != 0) {
            // Padding to nine digits keeps the fraction's leading zeros: 5000000 ns becomes
            // "005000000" and then ".005".
            QString fraction = QStringLiteral("%1").arg(rest, 9, 10, QLatin1Char('0'));
            while (fraction.endsWith(QLatin1Char('0')))
                fraction.chop(1);
            text += QLatin1Char('.') + fraction;
        }
        text += QLatin1Char('s');
    }
    return negative ? QLatin1Char('-') + text : text;
}
