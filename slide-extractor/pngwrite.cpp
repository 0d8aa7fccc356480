#include "pngwrite.h"

#include <QList>

#include <png.h>

#include <cerrno>
#include <cstring>

// libpng reports a failure by jumping back to the setjmp of the call that
// met it; each function below that calls libpng sets that point first and
// keeps nothing between it and libpng's calls that would need a destructor.

namespace {

// The text that marks a frame held as RGBA that came as grey with alpha.
QString greyWithAlphaKey()
{
    return QStringLiteral("tessary grey with alpha");
}

[[noreturn]] void keepComplaint(png_structp png, png_const_charp message)
{
    auto *writer = static_cast<PngWriter *>(png_get_error_ptr(png));
    std::strncpy(writer->complaint, message, sizeof(writer->complaint) - 1);
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) { }

// libpng hands over every chunk in three pieces (its length and type, its
// data, its check sum): they are gathered into blocks, so that a small
// picture is one write to the file rather than dozens.
constexpr qsizetype pendingLimit = 64 * 1024;

bool handOver(PngWriter *writer)
{
    const bool written = writeResultBytes(writer->file, writer->pending.constData(), writer->pending.size());
    writer->pending.resize(0);
    return written;
}

void writeToFile(png_structp png, png_bytep data, size_t length)
{
    auto *writer = static_cast<PngWriter *>(png_get_io_ptr(png));
    writer->pending.append(reinterpret_cast<const char *>(data), qsizetype(length));
    if (writer->pending.size() >= pendingLimit && !handOver(writer))
        png_error(png, "the file refused a write");
}

// What is gathered goes to the file at the end; the file syncs then.
void flushNothing(png_structp) { }

// The reason for a failure: the system's, when the file refused a write.
bool fail(PngWriter *writer, QString *errorText)
{
    if (errorText) {
        *errorText = writer->file->error != 0 ? QString::fromLocal8Bit(std::strerror(writer->file->error))
                                              : QString::fromUtf8(writer->complaint);
    }
    abandonPng(writer);
    return false;
}

bool setUp(PngWriter *writer, const PngLayout &layout)
{
    if (setjmp(png_jmpbuf(writer->png)))
        return false;
    png_set_write_fn(writer->png, writer, writeToFile, flushNothing);
    // A contact sheet of many lines is taller than libpng allows by
    // default (a million rows); PNG itself takes up to 2^31 - 1.
    png_set_user_limits(writer->png, 0x7fffffff, 0x7fffffff);
    png_set_compression_level(writer->png, layout.compressionLevel);
    static const int colourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                      PNG_COLOR_TYPE_RGB_ALPHA};
    png_set_IHDR(writer->png, writer->info, png_uint_32(layout.width), png_uint_32(layout.height), layout.bitDepth,
                 colourTypes[layout.channels - 1], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer->png, writer->info);
    if (layout.bitDepth == 16 && Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
        png_set_swap(writer->png);
    return true;
}

bool writeRow(PngWriter *writer, const uchar *row)
{
    if (setjmp(png_jmpbuf(writer->png)))
        return false;
    png_write_row(writer->png, row);
    return true;
}

bool writeEnd(PngWriter *writer)
{
    if (setjmp(png_jmpbuf(writer->png)))
        return false;
    png_write_end(writer->png, writer->info);
    return true;
}

// How the rows of a picture become PNG rows.
enum class RowKind {
    AsTheyAre, // the picture's rows are PNG rows
    GreyFromColour, // red (equal to green and blue) and alpha of RGBA, 8 or 16 bits
    DropFourth, // RGBX64 without its fourth word
};

struct ImageRows
{
    QImage image; // in a format whose rows are read below
    PngLayout layout;
    RowKind kind = RowKind::AsTheyAre;
};

ImageRows imageRows(const QImage &image, int compressionLevel)
{
    ImageRows rows{image, PngLayout{image.width(), image.height(), 3, 8, compressionLevel}, RowKind::AsTheyAre};
    const bool greyWithAlpha = isMarkedGreyWithAlpha(image);
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        rows.layout.channels = 1;
        break;
    case QImage::Format_Grayscale16:
        rows.layout.channels = 1;
        rows.layout.bitDepth = 16;
        break;
    case QImage::Format_RGB888:
        break;
    case QImage::Format_RGBA8888:
        rows.layout.channels = greyWithAlpha ? 2 : 4;
        rows.kind = greyWithAlpha ? RowKind::GreyFromColour : RowKind::AsTheyAre;
        break;
    case QImage::Format_RGBX64:
        rows.layout.bitDepth = 16;
        rows.kind = RowKind::DropFourth;
        break;
    case QImage::Format_RGBA64:
        rows.layout.channels = greyWithAlpha ? 2 : 4;
        rows.layout.bitDepth = 16;
        rows.kind = greyWithAlpha ? RowKind::GreyFromColour : RowKind::AsTheyAre;
        break;
    default:
        rows.image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        rows.layout.channels = image.hasAlphaChannel() ? 4 : 3;
        break;
    }
    return rows;
}

// Row y of the picture as a PNG row, in buffer when it has to be rearranged.
const uchar *pngRow(const ImageRows &rows, int y, QList<quint16> *buffer)
{
    const uchar *line = rows.image.constScanLine(y);
    if (rows.kind == RowKind::AsTheyAre)
        return line;
    const int width = rows.layout.width;
    if (rows.layout.bitDepth == 8) {
        auto *bytes = reinterpret_cast<uchar *>(buffer->data());
        for (int x = 0; x < width; ++x) {
            bytes[2 * x] = line[4 * x];
            bytes[2 * x + 1] = line[4 * x + 3];
        }
        return bytes;
    }
    const auto *words = reinterpret_cast<const quint16 *>(line);
    quint16 *out = buffer->data();
    for (int x = 0; x < width; ++x) {
        if (rows.kind == RowKind::GreyFromColour) {
            out[2 * x] = words[4 * x];
            out[2 * x + 1] = words[4 * x + 3];
        } else {
            out[3 * x] = words[4 * x];
            out[3 * x + 1] = words[4 * x + 1];
            out[3 * x + 2] = words[4 * x + 2];
        }
    }
    return reinterpret_cast<const uchar *>(out);
}

} // namespace

bool startPng(PngWriter *writer, ResultFile *file, const PngLayout &layout, QString *errorText)
{
    writer->file = file;
    writer->pending.reserve(pendingLimit + 8192);
    writer->complaint[0] = '\0';
    writer->rowBytes = layout.width * layout.channels * (layout.bitDepth / 8);
    writer->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, writer, keepComplaint, ignoreWarning);
    if (writer->png)
        writer->info = png_create_info_struct(writer->png);
    if (!writer->png || !writer->info) {
        std::strncpy(writer->complaint, "not enough memory", sizeof(writer->complaint) - 1);
        return fail(writer, errorText);
    }
    if (!setUp(writer, layout))
        return fail(writer, errorText);
    return true;
}

bool writePngRow(PngWriter *writer, const uchar *row, QString *errorText)
{
    if (!writeRow(writer, row))
        return fail(writer, errorText);
    return true;
}

bool finishPng(PngWriter *writer, QString *errorText)
{
    if (!writeEnd(writer) || !handOver(writer))
        return fail(writer, errorText);
    abandonPng(writer);
    return true;
}

void abandonPng(PngWriter *writer)
{
    if (writer->png)
        png_destroy_write_struct(&writer->png, writer->info ? &writer->info : nullptr);
    writer->png = nullptr;
    writer->info = nullptr;
}

bool writeImagePng(ResultFile *file, const QImage &image, int compressionLevel, QString *errorText)
{
    const ImageRows rows = imageRows(image, compressionLevel);
    PngWriter writer;
    if (!startPng(&writer, file, rows.layout, errorText))
        return false;
    QList<quint16> buffer(qsizetype(rows.layout.width) * 4);
    for (int y = 0; y < rows.layout.height; ++y) {
        if (!writePngRow(&writer, pngRow(rows, y, &buffer), errorText))
            return false;
    }
    return finishPng(&writer, errorText);
}

void markGreyWithAlpha(QImage *image)
{
    image->setText(greyWithAlphaKey(), QStringLiteral("1"));
}

bool isMarkedGreyWithAlpha(const QImage &image)
{
    return !image.text(greyWithAlphaKey()).isEmpty();
}
