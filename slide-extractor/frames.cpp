/*
 * Lists frame files and decodes them, either one at a time or through a loader that keeps
 * background decodes running ahead of a forward walk. The loader is a closure over a shared
 * ReadAheadState holding the paths and a queue of index and future pairs. Each call takes the
 * future for the requested index if it heads the queue, tops the queue up to readAhead entries
 * past the last one queued, and then waits for its own frame or decodes it on the calling thread.
 */
#include "frames.h"

#include <QImageReader>

#include <deque>
#include <future>
#include <memory>
#include <utility>

QStringList listFrameFiles(const QDir &directory)
{
    const QStringList names = directory.entryList({QStringLiteral("frame_*.png")}, QDir::Files,
                                                  QDir::Name);
    QStringList paths;
    paths.reserve(names.size());
    for (const QString &name : names)
        paths.append(directory.filePath(name));
    return paths;
}

bool loadFrame(const QString &path, QImage *image, QString *errorText)
{
    // The empty format leaves the choice of format to the reader's own detection.
    QImageReader reader(path, QByteArray());
    const QImage decoded = reader.read();
    if (decoded.isNull()) {
        if (errorText)
            *errorText = reader.errorString();
        return false;
    }
    *image = decoded;
    return true;
}

namespace {

struct LoadedFrame
{
    bool ok = false;
    QImage image;
    QString errorText;
};

LoadedFrame loadFrameResult(const QString &path)
{
    LoadedFrame result;
    result.ok = loadFrame(path, &result.image, &result.errorText);
    return result;
}

struct ReadAheadState
{
    QStringList framePaths;
    int readAhead = 0;
    // Frames being decoded, in increasing index order, following the last
    // frame handed out.
    std::deque<std::pair<int, std::future<LoadedFrame>>> pending;
};

} // namespace

FrameLoader readAheadLoader(const QStringList &framePaths, int readAhead)
{
    // Shared ownership keeps the pending futures alive for as long as the loader or any copy of it
    // exists.
    auto state = std::make_shared<ReadAheadState>();
    state->framePaths = framePaths;
    state->readAhead = readAhead;

    return [state](int frameIndex, QImage *image, QString *errorText) {
        auto &pending = state->pending;
        std::future<LoadedFrame> current;
        // The first call, a jump, a repeat or a step back finds no match. A request for 5 while 6
        // heads the queue also lands here.
        if (!pending.empty() && pending.front().first == frameIndex) {
            current = std::move(pending.front().second);
            pending.pop_front();
        } else {
            // Not a step forward: what was read ahead is of no use.
            pending.clear();
        }

        // Example with readAhead 3: a call for 4 pops 4, leaving 5 and 6, so next is 7 and one
        // decode is started, giving 5, 6 and 7.
        int next = pending.empty() ? frameIndex + 1 : pending.back().first + 1;
        while (int(pending.size()) < state->readAhead && next < state->framePaths.size()) {
            pending.emplace_back(next, std::async(std::launch::async, loadFrameResult,
                                                  state->framePaths.at(next)));
            ++next;
        }

        // With no queued future, the frame is decoded on the calling thread.
        const LoadedFrame loaded = current.valid()
            ? current.get()
            : loadFrameResult(state->framePaths.at(frameIndex));
        if (!loaded.ok) {
            if (errorText)
                *errorText = loaded.errorText;
            return false;
        }
        *image = loaded.image;
        return true;
    };
}
