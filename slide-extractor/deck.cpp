#include "deck.h"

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
QPageLayout pageFor(const QImage &image)
{
    return QPageLayout(
        QPageSize(QSizeF(image.width(), image.height()), QPageSize::Point, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point, QMarginsF(0, 0, 0, 0));
}

bool readSlide(const QString &path, QImage *image, QString *errorText)
{
    QImageReader reader(path);
    *image = reader.read();
    if (!image->isNull())
        return true;
    if (errorText)
        *errorText = Tessary::tr("cannot read %1: %2").arg(path, reader.errorString());
    return false;
}

} // namespace

bool writeDeck(QIODevice *device, const QString &title, const QStringList &slidePaths, QString *errorText)
{
    QPdfWriter writer(device);
    writer.setResolution(72);
    writer.setTitle(title);
    writer.setCreator(QCoreApplication::applicationName());
    std::unique_ptr<QPainter> painter;
    for (const QString &path : slidePaths) {
        // One picture is held at a time; the writer keeps only what it has
        // not yet put into the file.
        QImage image;
        if (!readSlide(path, &image, errorText))
            return false;
        if (!writer.setPageLayout(pageFor(image))) {
            if (errorText)
                *errorText = Tessary::tr("cannot make a page of %1 x %2 points for %3")
                                 .arg(image.width())
                                 .arg(image.height())
                                 .arg(path);
            return false;
        }
        if (!painter) {
            painter = std::make_unique<QPainter>();
            if (!painter->begin(&writer)) {
                if (errorText)
                    *errorText = device->errorString();
                return false;
            }
        } else if (!writer.newPage()) {
            if (errorText)
                *errorText = device->errorString();
            return false;
        }
        // Without the hint Qt stores a picture as JPEG, which would blur
        // the text of a slide.
        painter->setRenderHint(QPainter::LosslessImageRendering);
        painter->drawImage(QPointF(0, 0), image);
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
