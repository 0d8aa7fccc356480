#include "deck.h"

#include "decktext.h"
#include "messages.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <memory>

namespace {

// A page that fits the picture exactly: at 72 dots per inch one pixel is one
// PDF unit (a point). Exact matching keeps Qt from rounding a size near a
// paper format (595 x 842 would become A4, give or take 3 points) or turning
// the page round.
QPageLayout pageFor(QSize size)
{
    return QPageLayout(
        QPageSize(QSizeF(size.width(), size.height()), QPageSize::Point, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point, QMarginsF(0, 0, 0, 0));
}

bool readSlide(const QString &path, QImage *image, QString *errorText)
{
    QImageReader reader(path);
    *image = reader.read();
    if (!image->isNull())
        return true;
    if (errorText)
        *errorText = Tessary::tr(TessaryText::cannotReadSlide).arg(path, reader.errorString());
    return false;
}

// The writer and its painter, begun on the first page.
struct DeckWriter
{
    QIODevice *device = nullptr;
    QPdfWriter *writer = nullptr;
    std::unique_ptr<QPainter> painter;
};

// What a page shows, for a message.
QString pageName(const DeckPage &page)
{
    return page.slidePath.isEmpty() ? page.videoName : page.slidePath;
}

// Starts the next page, of size points, for what path shows.
bool startPage(DeckWriter *deck, QSize size, const QString &path, QString *errorText)
{
    QPdfWriter *writer = deck->writer;
    std::unique_ptr<QPainter> *painter = &deck->painter;
    if (!writer->setPageLayout(pageFor(size))) {
        if (errorText)
            *errorText = Tessary::tr(TessaryText::pageTooLarge).arg(size.width()).arg(size.height()).arg(path);
        return false;
    }
    bool started = false;
    if (!*painter) {
        *painter = std::make_unique<QPainter>();
        started = (*painter)->begin(writer);
    } else {
        started = writer->newPage();
    }
    if (!started && errorText)
        *errorText = deck->device->errorString();
    return started;
}

// The cues under the picture of size, on this page and as many more as they
// need.
bool writeHandoutText(DeckWriter *deck, QSize size, const DeckPage &page, QString *errorText)
{
    const qreal margin = std::max(8, size.width() / 32);
    HandoutText text;
    layOutCues(&text, page.cues, size.width() - 2 * margin, std::max(10, size.width() / 48));
    const QSize pageSize(size.width(), size.height() * 2);
    // A rule between the picture and what was said, for pictures with a
    // white edge.
    deck->painter->fillRect(QRectF(0, size.height(), size.width(), 1), QColor(0xc0, 0xc0, 0xc0));
    QRectF area(margin, size.height() + margin, size.width() - 2 * margin, size.height() - 2 * margin);
    while (!drawCues(deck->painter.get(), &text, area)) {
        if (!startPage(deck, pageSize, pageName(page), errorText))
            return false;
        area = QRectF(margin, margin, size.width() - 2 * margin, pageSize.height() - 2 * margin);
    }
    return true;
}

} // namespace

bool writeDeck(QIODevice *device, const QString &title, const QStringList &slidePaths, QString *errorText)
{
    QList<DeckPage> pages;
    for (const QString &path : slidePaths)
        pages.append(DeckPage{path, QString(), {}, {}});
    return writeDeckPages(device, title, pages, false, errorText);
}

bool writeDeckPages(QIODevice *device, const QString &title, const QList<DeckPage> &pages, bool handout,
                    QString *errorText)
{
    QPdfWriter writer(device);
    writer.setResolution(72);
    writer.setTitle(title);
    writer.setCreator(QCoreApplication::applicationName());
    DeckWriter deck{device, &writer, nullptr};
    std::unique_ptr<QPainter> &painter = deck.painter;
    // A stretch of moving picture takes the size of the slide before it;
    // the first section of a talk is always a slide.
    QSize previousSize(1280, 720);
    for (const DeckPage &page : pages) {
        // One picture is held at a time; the writer keeps only what it has
        // not yet put into the file.
        QImage image;
        if (!page.slidePath.isEmpty() && !readSlide(page.slidePath, &image, errorText))
            return false;
        const QSize size = image.isNull() ? previousSize : image.size();
        previousSize = size;
        const QSize pageSize(size.width(), handout ? size.height() * 2 : size.height());
        if (!startPage(&deck, pageSize, pageName(page), errorText))
            return false;
        if (image.isNull()) {
            drawVideoTile(painter.get(), size, page.videoName);
        } else {
            // Without the hint Qt stores a picture as JPEG, which would blur
            // the text of a slide.
            painter->setRenderHint(QPainter::LosslessImageRendering);
            painter->drawImage(QPointF(0, 0), image);
        }
        drawHiddenWords(painter.get(), page.lines);
        if (handout && !writeHandoutText(&deck, size, page, errorText))
            return false;
    }
    // The PDF writer does not look at what its writes return; a file keeps
    // the first failure (a full disk) and its reason.
    const auto *file = qobject_cast<const QFileDevice *>(device);
    if ((painter && !painter->end()) || (file && file->error() != QFileDevice::NoError)) {
        if (errorText)
            *errorText = device->errorString();
        return false;
    }
    return true;
}
