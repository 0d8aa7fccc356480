#ifndef QUORRIN_FRAMELEVELS_H
#define QUORRIN_FRAMELEVELS_H

// Reading the decoded stream: sample frames of interleaved little-endian
// 32-bit floats, read in place, summed in double precision.

#include <QtEndian>

#include <cmath>

// The sample of channel c of the frame at frame.
inline double sampleAt(const char *frame, int c)
{
    return double(qFromLittleEndian<float>(frame + 4 * c));
}

// The samples of a frame: a channel count below 1 reads one.
inline int frameWidth(int channels)
{
    return channels < 1 ? 1 : channels;
}

// The level of one frame of width channels: the mean of the absolute sample
// values.
inline double frameLevel(const char *frame, int channels)
{
    double sum = 0.0;
    for (int c = 0; c < channels; ++c)
        sum += std::fabs(sampleAt(frame, c));
    return sum / double(channels);
}

// The power of one frame of width channels: the mean of the squares of its
// samples.
inline double framePower(const char *frame, int channels)
{
    double sum = 0.0;
    for (int c = 0; c < channels; ++c) {
        const double sample = sampleAt(frame, c);
        sum += sample * sample;
    }
    return sum / double(channels);
}

// sum with the samples of one frame of width channels added one by one (the
// speech band averages groups of frames).
inline double addSamples(double sum, const char *frame, int channels)
{
    for (int c = 0; c < channels; ++c)
        sum += sampleAt(frame, c);
    return sum;
}

// power with the powers of the frames whole frames at data (of width
// channels) added one by one.
inline double addFramePowers(double power, const char *data, qint64 frames, int channels)
{
    if (channels == 1) {
        for (qint64 f = 0; f < frames; ++f, data += 4) {
            const double sample = sampleAt(data, 0);
            power += sample * sample;
        }
        return power;
    }
    for (qint64 f = 0; f < frames; ++f, data += 4 * channels)
        power += framePower(data, channels);
    return power;
}

// Hands the level of every whole frame at the start of data (size bytes) to
// sink, in order, and returns the number of bytes those frames took.
template<typename LevelSink>
qsizetype forEachFrameLevel(const char *data, qsizetype size, int channels, LevelSink &&sink)
{
    const int width = frameWidth(channels);
    const qsizetype frameBytes = 4 * qsizetype(width);
    const qsizetype frames = size / frameBytes;
    const char *p = data;
    if (width == 1) {
        for (qsizetype k = 0; k < frames; ++k, p += 4)
            sink(std::fabs(sampleAt(p, 0)));
    } else {
        for (qsizetype k = 0; k < frames; ++k, p += frameBytes)
            sink(frameLevel(p, width));
    }
    return frames * frameBytes;
}

#endif
