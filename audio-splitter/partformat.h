#ifndef QUORRIN_PARTFORMAT_H
#define QUORRIN_PARTFORMAT_H

#include <QString>
#include <QStringList>

#include <optional>

// The formats parts are written in: 16-bit PCM WAV written by quorrin
// itself, or encoded by ffmpeg from the same 16-bit samples.
enum class PartFormat { Wav, Flac, Mp3, Opus };

// How the parts of a run are encoded.
struct PartEncoding
{
    PartFormat format = PartFormat::Wav;
    qint64 bitrate = 0; // MP3 and Opus: bits per second asked for; 0: the default
    // The encoding a part gets again when it came out above the size cap
    // the usual way: Opus at a hard constant bitrate, whose size follows
    // from the part's length by largestPartBytes alone; FLAC with fixed
    // predictors only, every partition order and the best Rice parameters,
    // the encoding the estimate of FLAC parts counts with (flacestimate.h).
    // MP3, at a constant bitrate anyway, is the same either way.
    bool strict = false;
};

// What the files of a format hold for a recording of a given rate and
// channel count.
struct EncodedShape
{
    qint64 sampleRate = 0;
    qint32 channels = 0;
    qint64 bitrate = 0; // MP3 and Opus: bits per second written; 0 otherwise
};

// What FLAC files as ffmpeg writes them hold before the audio, counted
// high: "fLaC", STREAMINFO, a Vorbis comment with the encoder's name and
// 8192 bytes of padding.
constexpr qint64 flacMetadataBytes = 4 + 38 + 512 + 4 + 8192;

// Reads a --format value: "wav", "flac", "mp3" or "opus" in any letter case.
std::optional<PartFormat> parsePartFormat(const QString &text);

// The file name suffix of a format, without its dot: "wav", "flac", "mp3",
// "opus".
QString partExtension(PartFormat format);

// Whether a format takes a bitrate (MP3 and Opus).
[[nodiscard]] bool takesBitrate(PartFormat format);

// Reads a --bitrate value: a whole number of bits per second, or of
// kilobits with "k" ("64k", "64000", "96K"), with no white space around it.
// Returns no value for anything else.
std::optional<qint64> parseBitrate(const QString &text);

// The bitrates, in bits per second, a lossy format accepts.
qint64 lowestBitrate(PartFormat format);
qint64 highestBitrate(PartFormat format);

// Reads a --max-size value: a number of bytes, digits with an optional
// fraction, followed by an optional unit: "k", "M", "G" for 1000, 1000^2,
// 1000^3 bytes, "Ki", "Mi", "Gi" for 1024, 1024^2, 1024^3, each optionally
// followed by "B" ("25M", "25MB", "1.5G", "512KiB", "26214400"), letters in
// any case. The bytes are rounded down; the result is at least 1. Returns no
// value for anything else.
std::optional<qint64> parseByteSize(const QString &text);

// What the parts of encoding hold for a recording of sampleRate and
// channels. WAV and FLAC keep both. MP3 keeps the rate if the format has it
// (8000 to 48000 in nine steps), else takes the next one up (48000 above);
// Opus keeps 8000, 12000, 16000, 24000 and 48000 and takes 48000 for any
// other. Both keep at most two channels (more are mixed down by ffmpeg) and
// default to 64 (MP3) and 32 (Opus) kbit/s per channel kept. MP3 takes the
// allowed bitrate nearest the one asked for (the lower one between two):
// 32 to 320 kbit/s from 32000 frames per second up, 8 to 160 below.
EncodedShape encodedShape(const PartEncoding &encoding, qint64 sampleRate, qint32 channels);

// The ffmpeg arguments that encode the raw 16-bit little-endian samples in
// rawPath (sampleRate, channels) into outputPath in the format of encoding;
// the container is named, not taken from the file name. Opus is encoded at
// a constrained variable bitrate (its average the bitrate, which costs half
// the processor time of a hard constant one), or with strict at a hard
// constant bitrate; FLAC with strict as described there. Paths pass through
// toolPathArgument. Not for WAV, which quorrin writes itself.
QStringList encodingArguments(const PartEncoding &encoding, qint64 sampleRate, qint32 channels, const QString &rawPath,
                              const QString &outputPath);

// The most bytes a part of frames sample frames of the recording can take in
// the format of encoding: exact for WAV; for FLAC the uncompressed samples
// plus what FLAC can add to them at worst; for MP3 and Opus what the
// constant bitrate gives, plus the frames the encoder adds at the edges and
// the container's headers, counted high (for Opus at the hard constant
// bitrate of strict; the constrained variable bitrate keeps to the same
// average, and a part that comes out larger is encoded again strictly). FLAC
// parts under a cap large enough for a few blocks are sized by their
// estimate instead (flacwindow.h).
qint64 largestPartBytes(const PartEncoding &encoding, qint64 sampleRate, qint32 channels, qint64 frames);

// The longest part, up to limit frames, whose file cannot exceed maxBytes; 0
// when not even one sample frame fits.
qint64 framesWithinSize(const PartEncoding &encoding, qint64 sampleRate, qint32 channels, qint64 maxBytes,
                        qint64 limit);

#endif
