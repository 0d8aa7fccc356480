#include "ocr.h"

#include "messages.h"

#include <QRegularExpression>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <algorithm>
#include <memory>
#include <vector>

QStringList ocrLanguageNames(const QString &languages)
{
    static const QRegularExpression names(QStringLiteral("^[A-Za-z0-9_]+(\\+[A-Za-z0-9_]+)*$"));
    if (!names.match(languages).hasMatch())
        return {};
    return languages.split(QLatin1Char('+'));
}

QString ocrLanguagePackage(const QString &language)
{
    return QStringLiteral("tesseract-ocr-") + language.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

namespace {

bool hasLetterOrDigit(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

QString lineText(const OcrLine &line)
{
    QStringList words;
    for (const OcrWord &word : line.words)
        words.append(word.text);
    return words.join(QLatin1Char(' '));
}

} // namespace

QString slideTitle(const QList<OcrLine> &lines, int imageHeight)
{
    const OcrLine *first = nullptr;
    const OcrLine *tallest = nullptr;
    for (const OcrLine &line : lines) {
        if (!hasLetterOrDigit(lineText(line)))
            continue;
        if (!first)
            first = &line;
        if (line.box.top() * 3 < imageHeight && (!tallest || line.box.height() > tallest->box.height()))
            tallest = &line;
    }
    const OcrLine *title = tallest ? tallest : first;
    return title ? lineText(*title) : QString();
}

bool startOcrEngine(OcrEngine *engine, const QString &languages, QString *errorText)
{
    // Tesseract's recogniser asks OpenMP for several threads inside every
    // line it reads. Beside ffmpeg's decoding that spends more processor
    // time than it saves: a 1280x720 slide took 0.33 s of processor time
    // with one thread against 0.59 s with OpenMP's, and less time on the
    // clock too. Nested regions are switched off for the whole program:
    // tessary's own code has none.
    omp_set_max_active_levels(0);
    auto api = std::make_shared<tesseract::TessBaseAPI>();
    // The library writes its complaints (a language it cannot open, the
    // resolution it guessed) to standard error unless told otherwise.
    api->SetVariable("debug_file", "/dev/null");
    const QStringList wanted = ocrLanguageNames(languages);
    const int failed = api->Init(nullptr, languages.toUtf8().constData(), tesseract::OEM_LSTM_ONLY);
    std::vector<std::string> loaded;
    if (failed == 0)
        api->GetLoadedLanguagesAsVector(&loaded);
    for (const QString &language : wanted) {
        if (std::find(loaded.begin(), loaded.end(), language.toStdString()) == loaded.end()) {
            *errorText = Tessary::tr(TessaryText::noOcrData).arg(language, ocrLanguagePackage(language));
            return false;
        }
    }
    engine->api = std::move(api);
    return true;
}

namespace {

// The word under the iterator, or an empty word when it holds no text.
OcrWord wordAt(const tesseract::ResultIterator &iterator)
{
    OcrWord word;
    const std::unique_ptr<const char[]> text(iterator.GetUTF8Text(tesseract::RIL_WORD));
    if (!text)
        return word;
    word.text = QString::fromUtf8(text.get()).trimmed();
    int left = 0, top = 0, right = 0, bottom = 0;
    if (iterator.BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
        word.box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    return word;
}

// Bullets are read as words: "=", "»", "e" or "a" for a square or a dot
// before the line. A word with no letter and no digit is no word, and a
// line's first word of one character standing apart from the rest (further
// than half the line's height, where a space between words is about a
// quarter) is its bullet. On the benchmark's clean talk, 49 of 352 words
// were wrong with the bullets kept.
void dropBullets(OcrLine *line)
{
    line->words.removeIf([](const OcrWord &word) { return !hasLetterOrDigit(word.text); });
    if (line->words.size() < 2)
        return;
    const OcrWord &first = line->words.at(0);
    const int gap = line->words.at(1).box.left() - first.box.right();
    if (first.text.size() == 1 && gap * 2 > line->box.height())
        line->words.removeFirst();
}

} // namespace

SlideText recogniseSlide(OcrEngine *engine, const QImage &image)
{
    SlideText result;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    tesseract::TessBaseAPI *api = engine->api.get();
    api->SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
    if (api->Recognize(nullptr) != 0) {
        api->Clear();
        return result;
    }
    const std::unique_ptr<tesseract::ResultIterator> iterator(api->GetIterator());
    if (iterator && !iterator->Empty(tesseract::RIL_WORD)) {
        do {
            if (iterator->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || result.lines.isEmpty())
                result.lines.append(OcrLine());
            const OcrWord word = wordAt(*iterator);
            if (word.text.isEmpty())
                continue;
            result.lines.last().words.append(word);
            result.lines.last().box |= word.box;
        } while (iterator->Next(tesseract::RIL_WORD));
    }
    api->Clear();
    for (OcrLine &line : result.lines) {
        dropBullets(&line);
        line.box = QRect();
        for (const OcrWord &word : line.words)
            line.box |= word.box;
    }
    result.lines.removeIf([](const OcrLine &line) { return line.words.isEmpty(); });
    QStringList texts;
    for (const OcrLine &line : result.lines)
        texts.append(lineText(line));
    result.text = texts.join(QLatin1Char('\n'));
    result.title = slideTitle(result.lines, rgb.height());
    return result;
}
