#ifndef TESSARY_DECK_H
#define TESSARY_DECK_H

#include "ocr.h"
#include "transcript.h"

#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

// Writes a PDF to device (opened for writing): one page per image file of
// slidePaths, in that order, each page exactly the size of its picture with
// one pixel to one PDF unit, the picture drawn unscaled and losslessly; the
// document's title is title. False, with errorText ("cannot read SLIDE:
// REASON" or the writer's reason), when an image cannot be read or the PDF
// cannot be written; what reached device then is not a whole document.
[[nodiscard]] bool writeDeck(QIODevice *device, const QString &title, const QStringList &slidePaths,
                             QString *errorText = nullptr);

// One entry of the deck: a slide's picture, or a stretch of moving picture
// (in the handout only), with what is written on and under it.
struct DeckPage
{
    QString slidePath; // empty: a stretch of moving picture
    QString videoName; // its name, on its grey tile
    QList<OcrLine> lines; // written over the picture as text that is not seen
    QList<Cue> cues; // the handout: what was said while it was shown
};

// Writes the deck of pages as writeDeck does. Lines become a text layer
// that is not seen over the picture (the picture stays exactly as
// writeDeck draws it). With handout, each page is as wide as its picture
// and twice as high, the picture at the top (a stretch of moving picture
// a grey tile of the slide before it) and the cues in the lower half, on
// further pages of the same size when they do not fit.
[[nodiscard]] bool writeDeckPages(QIODevice *device, const QString &title, const QList<DeckPage> &pages, bool handout,
                                  QString *errorText = nullptr);

#endif
