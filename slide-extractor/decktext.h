#ifndef TESSARY_DECKTEXT_H
#define TESSARY_DECKTEXT_H

#include "ocr.h"
#include "transcript.h"

#include <QList>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <vector>

// Text on the pages of the deck. Drawing text needs fonts, so a run that
// draws any runs as a QGuiApplication (see run.cpp).

// Writes the recognised lines over the picture as text that is not seen:
// each word in its box, as tall as its line and stretched to its width, so
// that a reader's search marks the word where the slide shows it and a
// copy or pdftotext gives the words, line by line.
void drawHiddenWords(QPainter *painter, const QList<OcrLine> &lines);

// A stretch of moving picture in the handout: a grey picture of size with
// its name.
void drawVideoTile(QPainter *painter, QSize size, const QString &name);

// The cues of one page of the handout laid out as paragraphs, one per cue
// (its start time, then its words), for a text column width points wide.
struct HandoutText
{
    std::vector<std::unique_ptr<QTextLayout>> paragraphs;
    int paragraph = 0; // the next line to draw: paragraph and line in it
    int line = 0;
    qreal gap = 0; // between paragraphs
};

// Lays out cues for a column of width points, with letters of fontSize points.
void layOutCues(HandoutText *text, const QList<Cue> &cues, qreal width, qreal fontSize);

// Draws the next lines of text into area, as many as fit whole. True when
// every line has been drawn, false when the rest goes on another page.
[[nodiscard]] bool drawCues(QPainter *painter, HandoutText *text, const QRectF &area);

#endif
