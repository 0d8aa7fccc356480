#include "textsink.h"

#include "rawwrite.h"

#include <QString>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>

namespace {

// Bytes held before they are written: few system calls, little memory.
const qsizetype blockSize = 64 * 1024;

void flushWhenFull(TextSink *sink)
{
    // A failed write stays in sink->error, which the conversion looks at
    // after each line and the last flush reports.
    if (sink->fd >= 0 && sink->bytes.size() >= blockSize)
        (void)flushText(sink);
}

} // namespace

void writeText(TextSink *sink, QStringView text)
{
    if (sink->error != 0)
        return;
    // Encoded straight into the block. Callers keep surrogate pairs in one
    // piece, so the encoder needs no state between calls.
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const qsizetype used = sink->bytes.size();
    sink->bytes.resize(used + encoder.requiredSpace(text.size()));
    char *end = encoder.appendToBuffer(sink->bytes.data() + used, text);
    sink->bytes.resize(end - sink->bytes.constData());
    flushWhenFull(sink);
}

void writeText(TextSink *sink, QLatin1String text)
{
    if (sink->error != 0)
        return;
    sink->bytes.append(text.data(), text.size());
    flushWhenFull(sink);
}

bool flushText(TextSink *sink)
{
    if (sink->error != 0)
        return false;
    if (sink->fd < 0 || sink->bytes.isEmpty())
        return true;
    if (!writeAllBytes(sink->fd, sink->bytes.constData(), sink->bytes.size())) {
        sink->error = errno;
        sink->bytes.clear();
        return false;
    }
    sink->bytes.resize(0); // keeps the block's memory for the next one
    return true;
}

QString textSinkError(const TextSink &sink)
{
    return QString::fromLocal8Bit(std::strerror(sink.error));
}
