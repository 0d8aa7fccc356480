// Holds tessary's shift search against the search that tries every shift, on
// the pairs of neighbouring frames in a folder of frame_*.png files (as
// `ffmpeg -i talk.mp4 -vf fps=1 DIR/frame_%06d.png` writes them): the pairs
// a robust walk compares while it follows slides.
//
//   tessary-shifts DIR [ROUNDS]
//
// Prints one line "pairs P differing D exhaustive E ms fast F ms" (the
// medians over ROUNDS rounds, default 5, of the processor time per pair of each
// search, the two run in turn, each round on fresh copies of the frames so
// that neither finds the other's brightness planes), then one line
// "INDEX EXHAUSTIVE-DX,DY FAST-DX,DY" for every pair that differs. Built on
// request only:
//   cmake --build build --target tessary-shifts
#include "alignment.h"

#include <QDir>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using Search = QPoint (*)(const QImage &, const QImage &, int);

// The processor time of this thread, in milliseconds: the machine may be
// shared, and the search runs in one thread.
double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Milliseconds of processor time per pair for one pass over fresh copies of
// the frames.
double timedPass(const QList<QImage> &frames, Search search, QList<QPoint> *shifts)
{
    QList<QImage> copies;
    for (const QImage &frame : frames)
        copies.append(frame.copy());
    shifts->clear();
    const double start = threadMilliseconds();
    for (qsizetype i = 1; i < copies.size(); ++i)
        shifts->append(search(copies.at(i - 1), copies.at(i), robustMaxShift));
    return (threadMilliseconds() - start) / double(std::max<qsizetype>(copies.size() - 1, 1));
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2.0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s DIR [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
    const QDir directory(QString::fromLocal8Bit(argv[1]));
    const QStringList names = directory.entryList({QStringLiteral("frame_*.png")}, QDir::Files, QDir::Name);
    QList<QImage> frames;
    for (const QString &name : names) {
        QImageReader reader(directory.filePath(name));
        // In ffmpeg's 8-bit RGB, as tessary reads its frames.
        const QImage frame = reader.read().convertToFormat(QImage::Format_RGB888);
        if (frame.isNull()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(directory.filePath(name)), qPrintable(reader.errorString()));
            return 1;
        }
        frames.append(frame);
    }
    QList<double> slow;
    QList<double> fast;
    QList<QPoint> exhaustive;
    QList<QPoint> found;
    for (int round = 0; round < rounds; ++round) {
        slow.append(timedPass(frames, exhaustiveShift, &exhaustive));
        fast.append(timedPass(frames, bestShift, &found));
    }
    qsizetype differing = 0;
    for (qsizetype i = 0; i < found.size(); ++i)
        differing += found.at(i) != exhaustive.at(i) ? 1 : 0;
    std::printf("pairs %lld differing %lld exhaustive %.3f ms fast %.3f ms\n", static_cast<long long>(found.size()),
                static_cast<long long>(differing), median(slow), median(fast));
    for (qsizetype i = 0; i < found.size(); ++i)
        if (found.at(i) != exhaustive.at(i))
            std::printf("%lld %d,%d %d,%d\n", static_cast<long long>(i + 1), exhaustive.at(i).x(), exhaustive.at(i).y(),
                        found.at(i).x(), found.at(i).y());
    return 0;
}
