#include "quietlevel.h"

#include <QRegularExpression>

#include <cmath>

std::optional<QuietLevel> parseQuietLevel(const QString &text)
{
    const QString &value = text;
    if (value.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
        return QuietLevel{QuietMeasure::Automatic, 0.0};

    // One number syntax for both forms, plain decimal notation only: an
    // optional sign, then digits with an optional point and fraction, or a
    // point and a fraction. No exponent, no "inf" or "nan", so what is
    // accepted is what a person would write; whether the number is in range
    // is a separate question with the same answer for "+0.5" and "0.5".
    // \\A and \\z: "$" would also match before a line feed at the end.
    static const QRegularExpression decibels(QStringLiteral("\\A([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))dB\\z"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression fraction(QStringLiteral("\\A[+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)\\z"));

    bool ok = false;
    const QRegularExpressionMatch inDecibels = decibels.match(value);
    if (inDecibels.hasMatch()) {
        const double number = inDecibels.captured(1).toDouble(&ok);
        if (!ok || !std::isfinite(number) || number > 0.0)
            return std::nullopt;
        const double level = std::pow(10.0, number / 20.0);
        // So low that it cannot be told from zero: nothing could be quiet.
        if (!(level * level > 0.0))
            return std::nullopt;
        return QuietLevel{QuietMeasure::Window, level};
    }
    if (fraction.match(value).hasMatch()) {
        const double level = value.toDouble(&ok);
        if (!ok || !std::isfinite(level) || !(level > 0.0) || !(level * level > 0.0) || level > 1.0)
            return std::nullopt;
        if (level == defaultQuietLevel)
            return QuietLevel{QuietMeasure::Sample, defaultQuietLevel};
        return QuietLevel{QuietMeasure::Window, level};
    }
    return std::nullopt;
}
