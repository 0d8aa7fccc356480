#ifndef TALK_TESTSUPPORT_MEDIA_H
#define TALK_TESTSUPPORT_MEDIA_H

// Small media made by the real ffmpeg from its lavfi sources, and one way
// for a test that needs the real tools to step aside where they are missing.

#include <QString>
#include <QStringList>
#include <QTest>

// Whether the real ffmpeg and ffprobe are on the search path (stand-in
// settings aside).
[[nodiscard]] bool haveMediaTools();

// Skips the current test when the real ffmpeg or ffprobe is missing. Media
// tests are labelled "media", so `ctest -L unit` never reaches them.
#define SKIP_WITHOUT_MEDIA_TOOLS()                                                                                     \
    do {                                                                                                               \
        if (!haveMediaTools())                                                                                         \
            QSKIP("ffmpeg and ffprobe are needed; scripts/setup.sh installs them");                                    \
    } while (false)

// Has the real ffmpeg write path from the lavfi sources given (one input
// per source, e.g. "sine=frequency=440:duration=1"), with the output options
// before the path (e.g. {"-ac", "2"}); several sources are joined end to end
// with the concat filter when concatenate is set. Returns false, with
// ffmpeg's messages in log, on failure.
[[nodiscard]] bool makeMedia(const QString &path, const QStringList &sources, const QStringList &outputOptions = {},
                             bool concatenate = false, QString *log = nullptr);

// A tone of the given length, rate and channel count (format by suffix:
// .wav, .mp3, ...).
[[nodiscard]] bool makeTone(const QString &path, double seconds, int sampleRate = 16000, int channels = 1,
                            QString *log = nullptr);

// A video of plain colours (ffmpeg colour names), each shown for
// secondsEach, at the given size (empty: 64x48) and 10 frames per second.
[[nodiscard]] bool makeColourVideo(const QString &path, const QStringList &colours, double secondsEach,
                                   const QString &size = QString(), QString *log = nullptr);

#endif
