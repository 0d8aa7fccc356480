/*
 * Loops over write until every byte is out, retrying after EINTR and moving past each partial
 * write.
 */
#include "rawwrite.h"

#include <cerrno>
#include <unistd.h>

bool writeAllBytes(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size_t(size));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += done;
        size -= done;
    }
    return true;
}
