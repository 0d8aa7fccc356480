/*
 * Decides between the mean and the robust comparison from the first samples of a talk. sameShare
 * measures how much of a pair of frames stayed the same. addPair counts each neighbouring pair,
 * and the pairs at or above autoNearlyIdentical. Once choiceMade reports enough pairs, chosenMode
 * reads the tally.
 */
#include "autocompare.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The image as 8-bit RGB in memory order, without a copy when it already is
// (the frames ffmpeg sends mostly are).
QImage rgbImage(const QImage &image)
{
    if (image.format() == QImage::Format_RGB888)
        return image;
    return image.convertToFormat(QImage::Format_RGB888);
}

} // namespace

double sameShare(const QImage &first, const QImage &second)
{
    if (first.size() != second.size())
        return 0.0;
    const QImage a = rgbImage(first);
    const QImage b = rgbImage(second);
    const int width = a.width();
    const int height = a.height();
    qint64 measured = 0;
    qint64 same = 0;
    // Only rows 0, 4, 8, … are read, and measured grows by the full width for each one, so the
    // share is taken over the sampled pixels alone: a 720-row frame is judged on 180 rows.
    for (int y = 0; y < height; y += 4) {
        const uchar *p = a.constScanLine(y);
        const uchar *q = b.constScanLine(y);
        for (int x = 0; x < 3 * width; x += 3) {
            // The largest of the three channel differences decides: (10, 12, 15) against (11, 12,
            // 18) gives 3, above autoSameLevels, so that pixel is not the same.
            const int moved = std::max({std::abs(int(p[x]) - int(q[x])), std::abs(int(p[x + 1]) - int(q[x + 1])),
                                        std::abs(int(p[x + 2]) - int(q[x + 2]))});
            same += moved <= autoSameLevels ? 1 : 0;
        }
        measured += width;
    }
    return measured == 0 ? 1.0 : double(same) / double(measured);
}

void addPair(CompareChoice *choice, const QImage &first, const QImage &second)
{
    ++choice->pairs;
    if (sameShare(first, second) >= autoNearlyIdentical)
        ++choice->nearlyIdentical;
}

bool choiceMade(const CompareChoice &choice)
{
    // autoSamples samples give autoSamples - 1 neighbouring pairs: 15 for 16.
    return choice.pairs >= autoSamples - 1;
}

CompareMode chosenMode(const CompareChoice &choice)
{
    // Doubling avoids a fraction: of 15 pairs, 7 nearly identical gives 14 < 15 (robust), 8 gives
    // 16 >= 15 (mean); with no pairs, 0 >= 0 picks mean.
    return 2 * choice.nearlyIdentical >= choice.pairs ? CompareMode::Mean : CompareMode::Robust;
}

QString compareModeName(CompareMode mode)
{
    switch (mode) {
    case CompareMode::Mean:
        return QStringLiteral("mean");
    case CompareMode::Robust:
        return QStringLiteral("robust");
    case CompareMode::Auto:
        break;
    }
    return QStringLiteral("auto");
}
