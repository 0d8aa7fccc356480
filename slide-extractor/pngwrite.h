#ifndef TESSARY_PNGWRITE_H
#define TESSARY_PNGWRITE_H

#include "resultfile.h"

#include <QByteArray>
#include <QImage>
#include <QString>

struct png_struct_def;
struct png_info_def;

// The shape of a PNG picture and how hard it is compressed.
struct PngLayout
{
    int width = 0;
    int height = 0;
    int channels = 3; // 1 grey, 2 grey and alpha, 3 RGB, 4 RGB and alpha
    int bitDepth = 8; // 8 or 16 bits per sample
    int compressionLevel = 6; // zlib's, 0 to 9
};

// A PNG file under way, written row after row into a result file, so that
// no more than a row of it is ever held. libpng's complaints are kept, not
// printed: a failure is reported once, by the caller, in its own words.
struct PngWriter
{
    png_struct_def *png = nullptr;
    png_info_def *info = nullptr;
    ResultFile *file = nullptr;
    int rowBytes = 0;
    QByteArray pending; // written by libpng, not yet handed to the file
    char complaint[256] = {}; // libpng's words for what went wrong
};

// Starts the picture: its header goes to file. False with errorText on
// failure (the system's reason when the file refused a write).
[[nodiscard]] bool startPng(PngWriter *writer, ResultFile *file, const PngLayout &layout, QString *errorText);

// Writes the next row: channels x width samples, left to right, each sample
// a byte or (16 bits) a quint16 in the machine's byte order.
[[nodiscard]] bool writePngRow(PngWriter *writer, const uchar *row, QString *errorText);

// Writes the end of the picture once every row is written, and frees the
// writer.
[[nodiscard]] bool finishPng(PngWriter *writer, QString *errorText);

// Frees the writer without finishing the picture.
void abandonPng(PngWriter *writer);

// Writes image to file as a PNG picture of the kind its format holds: grey,
// RGB or RGBA at 8 or 16 bits per sample, and grey with alpha for a frame
// marked as such (see markGreyWithAlpha). Other formats are written as 8-bit
// RGB, or RGBA when they carry alpha.
[[nodiscard]] bool writeImagePng(ResultFile *file, const QImage &image, int compressionLevel,
                                 QString *errorText = nullptr);

// Grey pictures with alpha have no format of their own in QImage: such a
// frame is held as RGBA with red, green and blue equal, and marked, so that
// its file is grey with alpha again, as the video is.
void markGreyWithAlpha(QImage *image);
[[nodiscard]] bool isMarkedGreyWithAlpha(const QImage &image);

#endif
