#include "contactsheet.h"

#include "messages.h"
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
                    if (glyph->rows[row] & (0x10 >> column))
                        painter.fillRect(left + column * scale, origin.y() + row * scale, scale, scale,
                                         QColor::fromRgba(colour));
                }
            }
        }
        left += 6 * scale;
    }
}

QImage contactSheet(const QList<Section> &sections, const QStringList &slidePaths, int fps,
                    const ContactSheetLayout &layout, QString *errorText)
{
    const int tileWidth = layout.tileWidth;
    // The tiles take the shape of the talk's pictures, read from the first
    // slide's header; extreme shapes are bounded so a tile stays a tile.
    int tileHeight = (tileWidth * 9 + 8) / 16;
    if (!slidePaths.isEmpty()) {
        const QSize first = QImageReader(slidePaths.first()).size();
        if (first.width() > 0 && first.height() > 0)
            tileHeight = std::clamp(int((qint64(tileWidth) * first.height() + first.width() / 2) / first.width()),
                                    tileWidth / 4, tileWidth * 3 / 2);
    }
    const int count = int(sections.size());
    const int columns = std::max(1, std::min(layout.columns, count));
    const int rows = count > 0 ? (count + columns - 1) / columns : 0;
    const int cellHeight = tileHeight + layout.labelHeight;
    const qint64 width = qint64(layout.gap) + qint64(columns) * (tileWidth + layout.gap);
    const qint64 height = qint64(layout.gap) + qint64(rows) * (cellHeight + layout.gap);
    QImage sheet;
    if (width <= 32767 && height <= 1000000)
        sheet = QImage(int(width), int(height), QImage::Format_RGB32);
    if (sheet.isNull()) {
        if (errorText)
            *errorText = Tessary::tr(TessaryText::sheetTooLarge).arg(width).arg(height);
        return QImage();
    }
    sheet.fill(sheetBackground);

    const int labelScale = 2;
    const int nameScale = 3;
    int slideNumber = 0;
    for (int index = 0; index < count; ++index) {
        const Section &section = sections.at(index);
        const int left = layout.gap + (index % columns) * (tileWidth + layout.gap);
        const int top = layout.gap + (index / columns) * (cellHeight + layout.gap);
        const QRect tile(left, top, tileWidth, tileHeight);
        if (section.isVideo) {
            QPainter(&sheet).fillRect(tile, QColor::fromRgba(videoTile));
            const QSize nameSize = labelSize(section.videoName, nameScale);
            drawLabel(&sheet,
                      QPoint(left + (tileWidth - nameSize.width()) / 2, top + (tileHeight - nameSize.height()) / 2),
                      section.videoName, nameScale, videoText);
        } else {
            if (slideNumber >= slidePaths.size()) {
                if (errorText)
                    *errorText = Tessary::tr(TessaryText::sheetWithoutSlide).arg(slideNumber + 1);
                return QImage();
            }
            const QString &path = slidePaths.at(slideNumber);
            ++slideNumber;
            QImageReader reader(path);
            const QImage image = reader.read();
            if (image.isNull()) {
                if (errorText)
                    *errorText = Tessary::tr(TessaryText::cannotReadSlide).arg(path, reader.errorString());
                return QImage();
            }
            // Shrinking averages the pixels it merges, so thin text stays
            // visible as grey rather than breaking up.
            const QImage thumbnail = image.width() <= tileWidth && image.height() <= tileHeight
                                         ? image
                                         : image.scaled(tile.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QPainter painter(&sheet);
            painter.fillRect(tile, QColor::fromRgba(thumbnailBackground));
            painter.drawImage(
                QPoint(left + (tileWidth - thumbnail.width()) / 2, top + (tileHeight - thumbnail.height()) / 2),
                thumbnail);
        }
        const QString start = formatTimestamp(section.firstFrame, fps);
        drawLabel(&sheet,
                  QPoint(left, top + tileHeight + (layout.labelHeight - labelSize(start, labelScale).height()) / 2),
                  start, labelScale, labelText);
    }
    return sheet;
}
