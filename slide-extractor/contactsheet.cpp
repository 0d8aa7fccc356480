/*
 * Draws an overview sheet of the timeline and streams it out as a PNG a row of tiles at a time.
 * sheetGeometry fixes the tile, band and sheet sizes once. Each row is then painted into one band
 * image: slide thumbnails read from disk, or grey tiles carrying the video name, each labelled
 * with its start time in a built-in 5 x 7 pixel face. The band's lines are passed on through the
 * PngWriter, so the whole sheet is never held in memory. Slide sections take slidePaths in order;
 * video sections take none.
 */
#include "contactsheet.h"

#include "messages.h"
#include "pngwrite.h"
#include "timestamp.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace {

struct Glyph
{
    char character;
    quint8 rows[7]; // five cells each, the leftmost in bit 4
};

// A 5 x 7 face for the few characters a label holds.
constexpr Glyph glyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}, {'v', {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}}, {'d', {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}}, {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}},
};

// A linear search over the few glyphs; a character outside the face gives nullptr.
const Glyph *findGlyph(QChar character)
{
    for (const Glyph &glyph : glyphs) {
        if (character == QLatin1Char(glyph.character))
            return &glyph;
    }
    return nullptr;
}

constexpr QRgb sheetBackground = 0xffffffff;
constexpr QRgb thumbnailBackground = 0xffe8e8e8;
constexpr QRgb videoTile = 0xff808080;
constexpr QRgb videoText = 0xffffffff;
constexpr QRgb labelText = 0xff000000;

} // namespace

// Each character is 5 cells plus a 1-cell space, without the last space: "12:30" at scale 2 is (5
// * 6 - 1) * 2 = 58 by 14. Empty text keeps its height, so centring it still works.
QSize labelSize(const QString &text, int scale)
{
    if (text.isEmpty())
        return QSize(0, 7 * scale);
    return QSize((int(text.size()) * 6 - 1) * scale, 7 * scale);
}

void drawLabel(QImage *image, QPoint origin, const QString &text, int scale, QRgb colour)
{
    QPainter painter(image);
    int left = origin.x();
    for (const QChar character : text) {
        if (const Glyph *glyph = findGlyph(character)) {
            for (int row = 0; row < 7; ++row) {
                for (int column = 0; column < 5; ++column) {
                    // 0x10 >> column reads bit 4 for the leftmost cell down to bit 0: a row of
                    // 0x11 fills columns 0 and 4.
                    if (glyph->rows[row] & (0x10 >> column))
                        painter.fillRect(left + column * scale, origin.y() + row * scale, scale, scale,
                                         QColor::fromRgba(colour));
                }
            }
        }
        // Advances for characters without a glyph too, leaving a blank cell as wide as the one
        // labelSize counted.
        left += 6 * scale;
    }
}

namespace {

// Where everything goes on a sheet.
struct SheetGeometry
{
    ContactSheetLayout layout;
    int fps = 1;
    int columns = 1;
    // Rows and the sheet size are 64-bit so that a huge sheet can be measured against the PNG
    // limit without overflowing first.
    qint64 rows = 0;
    int tileHeight = 0;
    int bandHeight = 0; // a row of tiles with their labels, and the gap below it
    qint64 width = 0;
    qint64 height = 0;
};

SheetGeometry sheetGeometry(const QList<Section> &sections, const QStringList &slidePaths, int fps,
                            const ContactSheetLayout &layout)
{
    SheetGeometry sheet;
    sheet.layout = layout;
    sheet.fps = fps;
    const int tileWidth = layout.tileWidth;
    // The tiles take the shape of the talk's pictures, read from the first
    // slide's header; extreme shapes are bounded so a tile stays a tile.
    sheet.tileHeight = (tileWidth * 9 + 8) / 16;
    if (!slidePaths.isEmpty()) {
        // QImageReader::size reads the header only; an unreadable file gives an invalid size and
        // keeps the 16:9 default.
        const QSize first = QImageReader(slidePaths.first()).size();
        if (first.width() > 0 && first.height() > 0)
            sheet.tileHeight = std::clamp(int((qint64(tileWidth) * first.height() + first.width() / 2) / first.width()),
                                          tileWidth / 4, tileWidth * 3 / 2);
    }
    const qint64 count = sections.size();
    // At least one column even for an empty timeline, which then has zero rows and a sheet of only
    // the top gap; 10 sections in 4 columns give 3 rows, the last holding 2.
    sheet.columns = int(std::max<qint64>(1, std::min<qint64>(layout.columns, count)));
    sheet.rows = (count + sheet.columns - 1) / sheet.columns;
    sheet.bandHeight = sheet.tileHeight + layout.labelHeight + layout.gap;
    // A gap before each column and one at the right: gap 10, 4 columns of 320 give 10 + 4 * 330 =
    // 1330.
    sheet.width = qint64(layout.gap) + qint64(sheet.columns) * (tileWidth + layout.gap);
    sheet.height = qint64(layout.gap) + sheet.rows * sheet.bandHeight;
    return sheet;
}

// Draws the tile of section, with its label, in its column of a band whose
// top is the top of the tiles.
bool drawTile(QImage *band, int column, const Section &section, const QString &slidePath, const SheetGeometry &sheet,
              QString *errorText)
{
    const ContactSheetLayout &layout = sheet.layout;
    const int tileWidth = layout.tileWidth;
    const int tileHeight = sheet.tileHeight;
    const int left = layout.gap + column * (tileWidth + layout.gap);
    // The band starts at the tile tops; the gap above them is the first band written, or the
    // bottom of the band before.
    const int top = 0;
    const QRect tile(left, top, tileWidth, tileHeight);
    if (section.isVideo) {
        QPainter(band).fillRect(tile, QColor::fromRgba(videoTile));
        const int nameScale = 3;
        const QSize nameSize = labelSize(section.videoName, nameScale);
        drawLabel(band, QPoint(left + (tileWidth - nameSize.width()) / 2, top + (tileHeight - nameSize.height()) / 2),
                  section.videoName, nameScale, videoText);
    } else {
        QImageReader reader(slidePath);
        const QImage image = reader.read();
        if (image.isNull()) {
            if (errorText)
                *errorText = Tessary::tr(TessaryText::cannotReadSlide).arg(slidePath, reader.errorString());
            return false;
        }
        // Shrinking averages the pixels it merges, so thin text stays
        // visible as grey rather than breaking up.
        const QImage thumbnail = image.width() <= tileWidth && image.height() <= tileHeight
                                     ? image
                                     : image.scaled(tile.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(band);
        // The light fill shows around a thumbnail whose shape differs from the tile's.
        painter.fillRect(tile, QColor::fromRgba(thumbnailBackground));
        painter.drawImage(
            QPoint(left + (tileWidth - thumbnail.width()) / 2, top + (tileHeight - thumbnail.height()) / 2), thumbnail);
    }
    const int labelScale = 2;
    const QString start = formatTimestamp(section.firstFrame, sheet.fps);
    // The start time is centred in the label strip below the tile, flush with the tile's left
    // edge.
    drawLabel(band, QPoint(left, top + tileHeight + (layout.labelHeight - labelSize(start, labelScale).height()) / 2),
              start, labelScale, labelText);
    return true;
}

// Writes the first lines of band (8-bit RGB) as rows of the picture.
bool writeBand(PngWriter *png, const QImage &band, int lines, QString *errorText)
{
    for (int y = 0; y < lines; ++y) {
        // band must hold at least lines rows of 8-bit RGB, three bytes per pixel, to match the
        // three channels the PNG is started with.
        if (!writePngRow(png, band.constScanLine(y), errorText))
            return false;
    }
    return true;
}

} // namespace

bool writeContactSheet(ResultFile *file, const QList<Section> &sections, const QStringList &slidePaths, int fps,
                       const ContactSheetLayout &layout, QString *errorText)
{
    const SheetGeometry sheet = sheetGeometry(sections, slidePaths, fps, layout);
    // PNG stores width and height as 31-bit numbers, so larger sheets are refused before any
    // memory is taken.
    if (sheet.width > 0x7fffffff || sheet.height > 0x7fffffff) {
        if (errorText)
            *errorText = Tessary::tr(TessaryText::sheetTooLargeForPng).arg(sheet.width).arg(sheet.height);
        return false;
    }
    // A row of tiles at a time, with the gap below it; the gap above the
    // first row comes first.
    QImage band(int(sheet.width), sheet.bandHeight, QImage::Format_RGB32);
    if (band.isNull()) {
        if (errorText)
            *errorText = Tessary::tr(TessaryText::sheetTooLarge).arg(sheet.width).arg(sheet.height);
        return false;
    }
    PngWriter png;
    if (!startPng(&png, file, PngLayout{int(sheet.width), int(sheet.height), 3, 8, 6}, errorText))
        return false;
    band.fill(sheetBackground);
    // The gap above the first row: the band's first gap lines, all background.
    if (!writeBand(&png, band.convertToFormat(QImage::Format_RGB888), layout.gap, errorText))
        return false;
    int slideNumber = 0;
    for (qint64 row = 0; row < sheet.rows; ++row) {
        band.fill(sheetBackground);
        // The last row may be partial; its unused columns stay background.
        for (int column = 0; column < sheet.columns && row * sheet.columns + column < sections.size(); ++column) {
            const Section &section = sections.at(row * sheet.columns + column);
            // There are too few slide paths for the slide sections: the error names the missing
            // slide by its 1-based number, and the unfinished PNG is abandoned.
            if (!section.isVideo && slideNumber >= slidePaths.size()) {
                if (errorText)
                    *errorText = Tessary::tr(TessaryText::sheetWithoutSlide).arg(slideNumber + 1);
                abandonPng(&png);
                return false;
            }
            const QString slidePath = section.isVideo ? QString() : slidePaths.at(slideNumber++);
            if (!drawTile(&band, column, section, slidePath, sheet, errorText)) {
                abandonPng(&png);
                return false;
            }
        }
        // The whole band is written: tiles, label strip and the gap below, so gap + rows *
        // bandHeight lines add up to sheet.height.
        if (!writeBand(&png, band.convertToFormat(QImage::Format_RGB888), sheet.bandHeight, errorText))
            return false;
    }
    return finishPng(&png, errorText);
}
