#include "decktext.h"

#include "chapters.h"

#include <QFont>
#include <QFontMetricsF>
#include <QTextCharFormat>

namespace {

QFont deckFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // No ligatures where a script does not need them: "fi" drawn as one
    // glyph is taken from the PDF as U+FB01, and a search for "fill"
    // misses it.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

} // namespace

void drawHiddenWords(QPainter *painter, const QList<OcrLine> &lines)
{
    if (lines.isEmpty())
        return;
    painter->save();
    // Fully transparent text is still text: the PDF holds it, nothing shows.
    painter->setPen(QColor(0, 0, 0, 0));
    QFont font = deckFont();
    font.setPixelSize(100);
    const QFontMetricsF reference(font);
    for (const OcrLine &line : lines) {
        // The words of a line share its letter size and baseline, so that a
        // reader takes them for one line: letters as tall as the line's box,
        // ascent and descent filling its height.
        if (line.box.height() < 2)
            continue;
        const qreal scale = line.box.height() / (reference.ascent() + reference.descent());
        font.setPixelSize(std::max(1, qRound(100 * scale)));
        painter->setFont(font);
        const QFontMetricsF metrics(font);
        for (const OcrWord &word : line.words) {
            const qreal advance = metrics.horizontalAdvance(word.text);
            if (word.text.isEmpty() || word.box.width() < 2 || advance <= 0)
                continue;
            painter->save();
            painter->translate(word.box.left(), line.box.top() + metrics.ascent());
            painter->scale(word.box.width() / advance, 1.0);
            painter->drawText(QPointF(0, 0), word.text);
            painter->restore();
        }
    }
    painter->restore();
}

void drawVideoTile(QPainter *painter, QSize size, const QString &name)
{
    const QRect tile(QPoint(0, 0), size);
    painter->fillRect(tile, QColor(0x80, 0x80, 0x80));
    QFont font = deckFont();
    font.setPixelSize(std::max(8, size.height() / 8));
    painter->save();
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(tile, Qt::AlignCenter, name);
    painter->restore();
}

void layOutCues(HandoutText *text, const QList<Cue> &cues, qreal width, qreal fontSize)
{
    QFont font = deckFont();
    font.setPixelSize(std::max(1, qRound(fontSize)));
    text->gap = fontSize * 0.6;
    for (const Cue &cue : cues) {
        const QString time = webVttTimestamp(cue.start).left(8);
        auto layout = std::make_unique<QTextLayout>(time + QStringLiteral("  ") + cue.text, font);
        QTextCharFormat timeFormat;
        timeFormat.setForeground(QColor(0x60, 0x60, 0x60));
        timeFormat.setFontWeight(QFont::Bold);
        layout->setFormats({QTextLayout::FormatRange{0, int(time.size()), timeFormat}});
        layout->setCacheEnabled(true);
        qreal y = 0;
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout->endLayout();
        text->paragraphs.push_back(std::move(layout));
    }
}

bool drawCues(QPainter *painter, HandoutText *text, const QRectF &area)
{
    painter->save();
    painter->setPen(Qt::black);
    qreal y = area.top();
    bool drewOne = false;
    while (text->paragraph < int(text->paragraphs.size())) {
        const QTextLayout &layout = *text->paragraphs.at(size_t(text->paragraph));
        const QTextLine line = layout.lineAt(text->line);
        // A line that does not fit goes on the next page, unless the page
        // holds nothing yet: a line taller than a page is drawn anyway.
        if (drewOne && y + line.height() > area.bottom())
            break;
        line.draw(painter, QPointF(area.left(), y - line.y()));
        drewOne = true;
        y += line.height();
        if (++text->line == layout.lineCount()) {
            text->line = 0;
            ++text->paragraph;
            y += text->gap;
        }
    }
    painter->restore();
    return text->paragraph == int(text->paragraphs.size());
}
