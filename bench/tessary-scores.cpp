// Prints the mean and the robust score of every pair of neighbouring frames
// in a folder of frame_*.png files (as `ffmpeg -i talk.mp4 -vf fps=1
// DIR/frame_%06d.png` writes them), one pair a line:
//
//   tessary-scores DIR [X Y W H]...
//
// "INDEX MEAN ROBUST SAME" compares frame INDEX with the frame before it,
// each rectangle given being left out of the two scores; SAME is the share
// of pixels that stayed the same (autocompare.h), which --compare auto goes
// by. Built on request only:
//   cmake --build build --target tessary-scores
#include "autocompare.h"
#include "similarity.h"

#include <QDir>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc < 2 || (argc - 2) % 4 != 0) {
        std::fprintf(stderr, "usage: %s DIR [X Y W H]...\n", argv[0]);
        return 2;
    }
    QList<QRect> areas;
    for (int i = 2; i + 3 < argc; i += 4)
        areas.append(QRect(std::atoi(argv[i]), std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), std::atoi(argv[i + 3])));
    const QDir directory(QString::fromLocal8Bit(argv[1]));
    const QStringList names = directory.entryList({QStringLiteral("frame_*.png")}, QDir::Files, QDir::Name);
    FrameComparison mean;
    mean.ignoredAreas = areas;
    FrameComparison robust = mean;
    robust.mode = CompareMode::Robust;
    QImage previous;
    for (int i = 0; i < names.size(); ++i) {
        QImageReader reader(directory.filePath(names.at(i)));
        const QImage current = reader.read();
        if (current.isNull()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(directory.filePath(names.at(i))),
                         qPrintable(reader.errorString()));
            return 1;
        }
        if (i > 0) {
            std::printf("%d %.6f %.6f %.4f\n", i, frameScore(previous, current, mean),
                        frameScore(previous, current, robust), sameShare(previous, current));
        }
        previous = current;
    }
    return 0;
}
