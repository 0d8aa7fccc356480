#ifndef TESSARY_OCR_H
#define TESSARY_OCR_H

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

namespace tesseract {
class TessBaseAPI;
}

// One recognised word and where it stands on the slide, in pixels.
struct OcrWord
{
    QString text;
    QRect box;
};

// One recognised line: its words in reading order and the box around them.
struct OcrLine
{
    QList<OcrWord> words;
    QRect box;
};

// What text recognition read on one slide.
struct SlideText
{
    QList<OcrLine> lines; // in reading order
    QString text; // the lines' texts joined by "\n"
    QString title; // see slideTitle
};

// The language parts of an --ocr value ("eng+deu" gives eng and deu), or an
// empty list when the value is not one or more names of letters, digits and
// "_" joined by "+".
QStringList ocrLanguageNames(const QString &languages);

// "tesseract-ocr-chi-sim" for chi_sim: the Debian package that brings the
// data of a language.
QString ocrLanguagePackage(const QString &language);

// The title of a slide: of the lines that begin in the upper third of a
// picture imageHeight pixels high, the tallest (the first of equals); when
// none begins there, the first line. Only lines with a letter or a digit
// count; none gives an empty title.
QString slideTitle(const QList<OcrLine> &lines, int imageHeight);

// A text recogniser for one thread at a time.
struct OcrEngine
{
    std::shared_ptr<tesseract::TessBaseAPI> api;
};

// Loads the data of every language of languages (as ocrLanguageNames reads
// it). False, with errorText naming the first language whose data is
// missing and the package that brings it, when one cannot be loaded; the
// library's own complaints never reach the console.
[[nodiscard]] bool startOcrEngine(OcrEngine *engine, const QString &languages, QString *errorText);

// Reads the text of a slide with the engine.
SlideText recogniseSlide(OcrEngine *engine, const QImage &image);

#endif
