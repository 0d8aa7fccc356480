#ifndef TESSARY_DECK_H
#define TESSARY_DECK_H

#include <QIODevice>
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

#endif
