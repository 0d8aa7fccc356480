#ifndef QUORRIN_MP3TAG_H
#define QUORRIN_MP3TAG_H

#include <QtGlobal>

// The encoder tag of an MP3 file as ffmpeg writes it: a first frame without
// audio ("Info" or "Xing") holding the number of frames, and in its LAME
// part the samples a decoder leaves out at the start (the encoder's delay)
// and at the end (the padding of the last frame), so that the file decodes
// to exactly the samples that were encoded.
//
// ffmpeg takes the padding from the last packet the encoder hands over,
// which holds at most one frame of it: when LAME's padding reaches into the
// frame before (up to 31 samples more, at any rate, for some lengths), the
// file decodes to that many samples too many, and the parts of a recording
// no longer tile it.

// Sets the padding in the tag of the MP3 file open on fd (for reading and
// writing) so that the file decodes to exactly samples sample frames, and
// the tag's check sum with it, as ffmpeg computes it. A file without such a
// tag, or whose frames cannot hold that many samples, is left as it is.
// False, with errno set, when the file could not be read or written.
[[nodiscard]] bool setMp3Padding(int fd, qint64 samples);

#endif
