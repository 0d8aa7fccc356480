#ifndef LINDROW_TEXTSINK_H
#define LINDROW_TEXTSINK_H

#include <QByteArray>
#include <QString>
#include <QStringView>

// Where converted text goes, as UTF-8: written to a descriptor in blocks, or
// kept in memory when there is none. Writes go through the shared loop that
// keeps the system's reason for a failure, which a text stream on a file
// loses when a write is cut short (a full disk, a file size limit).
struct TextSink
{
    int fd = -1; // -1: the text stays in `bytes`
    QByteArray bytes; // text not yet written
    int error = 0; // errno of the first write that failed, then nothing more is written
};

void writeText(TextSink *sink, QStringView text);
void writeText(TextSink *sink, QLatin1String text);

// Writes what is held. Returns false once a write has failed.
[[nodiscard]] bool flushText(TextSink *sink);

// The system's reason for the failed write.
QString textSinkError(const TextSink &sink);

#endif
