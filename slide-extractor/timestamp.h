#ifndef TESSARY_TIMESTAMP_H
#define TESSARY_TIMESTAMP_H

#include <QString>

// The time of a sampled frame in the video as HH:MM:SS (hours grow past two
// digits). Frames are known only by their place in the sampled sequence, so
// the time is that place divided by the sampling rate, fraction dropped.
QString formatTimestamp(int frameIndex, int fps);

#endif
