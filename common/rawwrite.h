#ifndef TALK_COMMON_RAWWRITE_H
#define TALK_COMMON_RAWWRITE_H

#include <QtGlobal>

// Writes all size bytes of data to the open descriptor fd, going on after
// interrupted and partial writes. Returns false with errno set when the
// system refuses part of it (a full disk, a file size limit), so that the
// caller can name the real reason instead of a generic one.
[[nodiscard]] bool writeAllBytes(int fd, const char *data, qint64 size);

#endif
