#ifndef TESSARY_CONTACTSHEET_H
#define TESSARY_CONTACTSHEET_H

#include "resultfile.h"
#include "segmentation.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// The layout of a contact sheet: tiles of tileWidth pixels in rows of at
// most columns, each a thumbnail (or a grey box for a stretch of moving
// picture) above a strip with the section's start time.
struct ContactSheetLayout
{
    int columns = 4;
    int tileWidth = 320;
    int gap = 8; // between tiles and around the sheet
    int labelHeight = 24;
};

// Draws text in the built-in label glyphs (digits, ':', '-', ' ' and the
// letters of "video"), each glyph 5 x 7 cells of scale x scale pixels with
// one cell between glyphs, its top left corner at origin. The sheet is made
// by a console program: the system's fonts would need a graphical session.
void drawLabel(QImage *image, QPoint origin, const QString &text, int scale, QRgb colour);

// The size drawLabel gives text at scale.
QSize labelSize(const QString &text, int scale);

// Writes a grid of the sections in time order to file as PNG: slide k
// (numbered from 1) is read from slidePaths[k - 1] and shrunk to fit its
// tile, keeping its aspect ratio; a stretch of moving picture is a grey tile
// bearing its name. Every tile is labelled with its start time (HH:MM:SS at
// fps, as in the timeline). The tiles' height follows the first slide's
// aspect ratio (16:9 without one). The sheet is drawn and written one row of
// tiles at a time, so memory stays the same however many sections there
// are. False, with errorText ("cannot read SLIDE: REASON", the system's
// reason for a failed write, ...), on failure.
[[nodiscard]] bool writeContactSheet(ResultFile *file, const QList<Section> &sections, const QStringList &slidePaths,
                                     int fps, const ContactSheetLayout &layout, QString *errorText = nullptr);

#endif
