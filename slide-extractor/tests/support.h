#ifndef TESSARY_TESTS_SUPPORT_H
#define TESSARY_TESTS_SUPPORT_H

// Pictures and files for the tessary tests; running programs, stand-ins and
// media come from the shared test support.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "files.h"
#include "programrun.h"
#include "standin.h"

#ifdef TESSARY_BIN
// tessary run in folder with arguments, as a user runs it; by default with
// the real media tools.
inline ProgramResult runTessary(const QString &folder, const QStringList &arguments,
                                const QProcessEnvironment &environment = realToolsEnvironment(), int timeout = 60000)
{
    ProgramSetup setup;
    setup.workingDirectory = folder;
    setup.environment = environment;
    setup.timeout = timeout;
    return runProgram(QString::fromUtf8(TESSARY_BIN), arguments, setup);
}
#endif

// Runs the real ffmpeg with the arguments after "-nostdin -v error -y";
// true when it succeeded.
inline bool runFfmpeg(const QStringList &arguments)
{
    using namespace Qt::StringLiterals;
    ProgramSetup setup;
    setup.environment = realToolsEnvironment();
    const ProgramResult result =
        runProgram(u"ffmpeg"_s, QStringList({u"-nostdin"_s, u"-v"_s, u"error"_s, u"-y"_s}) + arguments, setup);
    return result.exitStatus == QProcess::NormalExit && result.exitCode == 0;
}

inline QImage solidImage(const QColor &colour, int width = 8, int height = 6,
                         QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

inline void setGrey(QImage *image, int x, int y, int grey)
{
    image->setPixel(x, y, qRgb(grey, grey, grey));
}

// A slide as the search sees it: a white page, a dark title bar and lines of
// words, each word a row of thin letter strokes of varied widths.
inline QImage textSlide(int width, int height, quint32 seed, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    const int bar = height / 8;
    for (int y = 0; y < bar; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(31, 59, 115));
    QRandomGenerator random(seed);
    const int lineHeight = std::max(4, height / 16);
    for (int top = bar + lineHeight; top + lineHeight < height - 4; top += 2 * lineHeight) {
        int x = 4 + random.bounded(8);
        while (x < width - 12) {
            const int end = std::min(width - 4, x + 8 + random.bounded(40));
            for (; x < end; x += 2 + random.bounded(3))
                for (int y = top; y < top + lineHeight - random.bounded(2); ++y)
                    setGrey(&image, x, y, 20);
            x += 5 + random.bounded(8);
        }
    }
    return image.convertToFormat(format);
}

// The picture of a camera that zoomed by `scale` about the centre and moved
// by `shift`: what `image` shows at p lies at c + scale (p - c) + shift,
// each pixel blended from its four nearest, the edge repeated.
inline QImage zoomedView(const QImage &image, double scale, QPointF shift)
{
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    QImage view(source.size(), QImage::Format_RGB32);
    const QPointF centre(source.width() / 2.0, source.height() / 2.0);
    const auto at = [&](int x, int y) {
        return source.pixel(std::clamp(x, 0, source.width() - 1), std::clamp(y, 0, source.height() - 1));
    };
    for (int y = 0; y < view.height(); ++y) {
        for (int x = 0; x < view.width(); ++x) {
            const QPointF from = centre + (QPointF(x + 0.5, y + 0.5) - centre - shift) / scale - QPointF(0.5, 0.5);
            const int left = int(std::floor(from.x()));
            const int top = int(std::floor(from.y()));
            const double fx = from.x() - left;
            const double fy = from.y() - top;
            const auto mix = [&](int (*channel)(QRgb)) {
                const double upper = channel(at(left, top)) * (1 - fx) + channel(at(left + 1, top)) * fx;
                const double lower = channel(at(left, top + 1)) * (1 - fx) + channel(at(left + 1, top + 1)) * fx;
                return int(std::lround(upper * (1 - fy) + lower * fy));
            };
            view.setPixel(x, y, qRgb(mix(qRed), mix(qGreen), mix(qBlue)));
        }
    }
    return view.convertToFormat(image.format());
}

inline bool writeSolidPng(const QString &path, const QColor &colour, int width = 8, int height = 6)
{
    return solidImage(colour, width, height).save(path, "PNG");
}

// A folder for tessary run with the stand-in ffmpeg first on its search
// path: the stand-in logs its arguments to argsFile and writes stream, the
// frames a test prepared, into the pipe as ffmpeg would.
struct StandinFolder
{
    QString work; // the working directory of the run, empty at first
    QString stream; // the frame stream the stand-in writes, empty at first
    QString argsFile; // the stand-in's log of its arguments, there once it ran
    QProcessEnvironment environment;
};

// Lays out a StandinFolder in root; false when it cannot.
inline bool makeStandinFolder(const QString &root, StandinFolder *folder)
{
    using namespace Qt::StringLiterals;
    const QDir dir(root);
    folder->work = dir.filePath(u"work"_s);
    folder->stream = dir.filePath(u"stream.pam"_s);
    folder->argsFile = dir.filePath(u"arguments"_s);
    folder->environment = standinEnvironment({{u"LOG"_s, folder->argsFile}, {u"PIPE_FILE"_s, folder->stream}});
    return dir.mkdir(u"work"_s) && writeFile(folder->stream, QByteArray());
}

// tessary looks for its input before it starts ffmpeg, and the stand-in
// ffmpeg never reads it: makes an empty file at the --input path of
// arguments, relative to folder (its folders too, ".." kept where the path
// has it), unless something is there already. False when it cannot.
inline bool placeInputFile(const QString &folder, const QStringList &arguments)
{
    using namespace Qt::StringLiterals;
    const qsizetype at = arguments.indexOf(u"--input"_s);
    if (at < 0 || at + 1 >= arguments.size() || arguments.at(at + 1).isEmpty())
        return true;
    const QStringList parts = arguments.at(at + 1).split(u'/');
    QString path = folder;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path += u'/' + parts.at(i);
        if (parts.at(i) != u".."_s && parts.at(i) != u"."_s && !QFileInfo::exists(path) && !QDir().mkdir(path))
            return false;
    }
    path += u'/' + parts.last();
    return QFileInfo::exists(path) || writeFile(path, QByteArray());
}

// Names in a directory (files and folders, no dot entries), sorted.
inline QStringList directoryNames(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// "frame_000007.png": the name ffmpeg's image writer gives the frame with that number.
inline QString frameFileName(int number)
{
    using namespace Qt::StringLiterals;
    return u"frame_%1.png"_s.arg(number, 6, 10, QLatin1Char('0'));
}

// The reason given when a slide cannot be written to path (for example
// because a folder is in the way), asked of the same facility tessary uses.
inline QString saveFileError(const QString &path)
{
    using namespace Qt::StringLiterals;
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.cancelWriting();
        file.commit();
        return u"<could be written>"_s;
    }
    return file.errorString();
}

// The header ffmpeg's PAM encoder writes in front of each picture.
inline QByteArray pamHeader(int width, int height, int depth, int maxValue, const char *tupleType)
{
    return "P7\nWIDTH " + QByteArray::number(width) + "\nHEIGHT " + QByteArray::number(height) + "\nDEPTH "
           + QByteArray::number(depth) + "\nMAXVAL " + QByteArray::number(maxValue) + "\nTUPLTYPE " + tupleType
           + "\nENDHDR\n";
}

// A picture as ffmpeg sends an ordinary video frame on its standard output
// ("-f image2pipe -c:v pam"): 8-bit red, green and blue.
inline QByteArray pamFrame(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray bytes = pamHeader(rgb.width(), rgb.height(), 3, 255, "RGB");
    for (int y = 0; y < rgb.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), qsizetype(rgb.width()) * 3);
    return bytes;
}

inline QByteArray pamStream(const QList<QImage> &images)
{
    QByteArray bytes;
    for (const QImage &image : images)
        bytes += pamFrame(image);
    return bytes;
}

#endif
