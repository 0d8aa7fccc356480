#ifndef QUORRIN_DURATION_H
#define QUORRIN_DURATION_H

#include <QString>

#include <optional>

// Reads a compact duration such as "5m", "1m30s", "2.5m" or "500ms" into
// seconds. Units may repeat and stand in any order; they are summed. Returns
// no value when the text is not a duration.
std::optional<double> parseDuration(const QString &text);

// Writes seconds as "0s", "250ms", "12.3us", "1m30.5s" or "1h0m1s": whole
// nanoseconds, the largest units first below a second as one decimal value.
QString formatDuration(double seconds);

#endif
