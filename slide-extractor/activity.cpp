#include "activity.h"

#include <QByteArray>
#include <QRect>

#include <algorithm>
#include <utility>

int activityWindow(int fps)
{
    const qint64 samples = qint64(activitySeconds) * qint64(std::max(fps, 1));
    return int(std::clamp<qint64>(samples, 4, maxActivitySamples));
}

int busyChanges(int window)
{
    return window - window / 2;
}

BlockActivity startBlockActivity(int fps)
{
    BlockActivity activity;
    activity.window = activityWindow(fps);
    return activity;
}

int activityLookAhead(const BlockActivity &activity)
{
    return activityAhead * activity.window - 1;
}

void addComparison(BlockActivity *activity, const QList<bool> &changed)
{
    activity->changes.append(changed);
}

namespace {

// Adds (step 1) or takes away (step -1) the changes of the comparison of
// `sample` to `counts`; false when that comparison is not held. Every sample
// takes about 80 such passes over its 14400 blocks at 720p, so they go over
// plain bytes (a count never exceeds the window's 16 comparisons), which
// the compiler does sixteen blocks at a time: through QList's operator[],
// which checks for sharing at every write, and with counts of int, they
// took 3.5 ms a sample, a third of tessary's own work on a shaking talk.
bool addChanges(const BlockActivity &activity, qint64 sample, int step, quint8 *counts, qsizetype blocks)
{
    const qint64 index = sample - activity.first;
    if (sample < 1 || index < 0 || index >= activity.changes.size())
        return false;
    const QList<bool> &changed = activity.changes.at(index);
    if (changed.size() != blocks)
        return true;
    // A bool is stored as one byte holding 0 or 1.
    const auto *marks = reinterpret_cast<const quint8 *>(changed.constData());
    if (step > 0) {
        for (qsizetype block = 0; block < blocks; ++block)
            counts[block] = quint8(counts[block] + marks[block]);
    } else {
        for (qsizetype block = 0; block < blocks; ++block)
            counts[block] = quint8(counts[block] - marks[block]);
    }
    return true;
}

// Marks in `busy` the blocks that changed in busyChanges or more of the
// comparisons of one of the windows that begin from activityMemory windows'
// length before `sample` (the first one ends with it) to activityAhead - 1
// windows' length after it.
void markBusy(const BlockActivity &activity, qint64 sample, QList<bool> *busy)
{
    static_assert(maxActivitySamples <= 255, "a window's count of changes fits in a byte");
    const int need = busyChanges(activity.window);
    const qsizetype blocks = busy->size();
    QByteArray countBytes(blocks, '\0');
    auto *counts = reinterpret_cast<quint8 *>(countBytes.data());
    auto *marks = reinterpret_cast<quint8 *>(busy->data());
    int held = 0;
    const qint64 first = sample - qint64(activityMemory) * activity.window + 1;
    for (qint64 k = first; k < first + activity.window; ++k)
        held += addChanges(activity, k, 1, counts, blocks) ? 1 : 0;
    for (qint64 start = first;; ++start) {
        if (held >= need) {
            for (qsizetype block = 0; block < blocks; ++block)
                marks[block] = quint8(marks[block] | (counts[block] >= need ? 1 : 0));
        }
        if (start == sample + qint64(activityAhead - 1) * activity.window)
            break;
        held -= addChanges(activity, start, -1, counts, blocks) ? 1 : 0;
        held += addChanges(activity, start + activity.window, 1, counts, blocks) ? 1 : 0;
    }
}

// The marked blocks grown by `reach` blocks each way, corners included.
QList<bool> grownBy(const QList<bool> &marked, int columns, int rows, int reach)
{
    QList<bool> grown(marked.size(), false);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            if (!marked[y * columns + x])
                continue;
            for (int gy = std::max(0, y - reach); gy <= std::min(rows - 1, y + reach); ++gy)
                for (int gx = std::max(0, x - reach); gx <= std::min(columns - 1, x + reach); ++gx)
                    grown[gy * columns + gx] = true;
        }
    }
    return grown;
}

// The bounding rectangle, in blocks, of the busy blocks of the group of
// grown blocks that touch `start` sideways; the group is unmarked on the way.
QRect takeGroup(QList<bool> *grown, const QList<bool> &busy, int columns, int rows, int start)
{
    QRect bounds;
    QList<int> open({start});
    (*grown)[start] = false;
    while (!open.isEmpty()) {
        const int block = open.takeLast();
        const int x = block % columns;
        const int y = block / columns;
        if (busy[block])
            bounds = bounds.united(QRect(x, y, 1, 1));
        const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto &n : neighbours) {
            if (n[0] < 0 || n[0] >= columns || n[1] < 0 || n[1] >= rows || !(*grown)[n[1] * columns + n[0]])
                continue;
            (*grown)[n[1] * columns + n[0]] = false;
            open.append(n[1] * columns + n[0]);
        }
    }
    return bounds;
}

} // namespace

QList<bool> regionOfBusyBlocks(const QList<bool> &busy, int columns, int rows)
{
    if (columns <= 0 || rows <= 0 || busy.size() != qsizetype(columns) * rows || !busy.contains(true))
        return {};
    QList<bool> grown = grownBy(busy, columns, rows, busyGroupReach);
    QList<bool> region(busy.size(), false);
    const QRect frame(0, 0, columns, rows);
    for (int block = 0; block < grown.size(); ++block) {
        if (!grown[block])
            continue;
        const QRect group = takeGroup(&grown, busy, columns, rows, block)
                                .adjusted(-foundMargin, -foundMargin, foundMargin, foundMargin)
                                .intersected(frame);
        for (int y = group.top(); y <= group.bottom(); ++y)
            for (int x = group.left(); x <= group.right(); ++x)
                region[y * columns + x] = true;
    }
    const qsizetype taken = region.count(true);
    if (double(taken) > maxFoundShare * double(region.size()))
        return {};
    return region;
}

QList<bool> foundRegionAt(const BlockActivity &activity, qint64 sample, int columns, int rows)
{
    if (columns <= 0 || rows <= 0)
        return {};
    QList<bool> busy(qsizetype(columns) * rows, false);
    markBusy(activity, sample, &busy);
    return regionOfBusyBlocks(busy, columns, rows);
}

namespace {

// The moving area of the comparison of `sample`: the rectangle, in blocks,
// that bounds its changed blocks that touch another changed block (a lone
// block is noise), grown by foundMargin; empty when nothing changed, the
// comparison is not held or not of this grid, or the rectangle takes more
// than maxMotionShare of the blocks.
QRect movingArea(const BlockActivity &activity, qint64 sample, int columns, int rows)
{
    const qint64 index = sample - activity.first;
    if (sample < 1 || index < 0 || index >= activity.changes.size())
        return QRect();
    const QList<bool> &changed = activity.changes.at(index);
    if (changed.size() != qsizetype(columns) * rows)
        return QRect();
    int left = columns;
    int right = -1;
    int top = rows;
    int bottom = -1;
    qint64 counted = 0;
    const bool *blocks = changed.constData();
    // A changed block with no changed neighbour is noise, not a figure.
    const auto hasChangedNeighbour = [&](int x, int y) {
        return (x > 0 && blocks[qsizetype(y) * columns + x - 1])
               || (x + 1 < columns && blocks[qsizetype(y) * columns + x + 1])
               || (y > 0 && blocks[qsizetype(y - 1) * columns + x])
               || (y + 1 < rows && blocks[qsizetype(y + 1) * columns + x]);
    };
    for (int y = 0; y < rows; ++y) {
        const bool *row = blocks + qsizetype(y) * columns;
        for (int x = 0; x < columns; ++x) {
            if (!row[x] || !hasChangedNeighbour(x, y))
                continue;
            ++counted;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return QRect();
    const QRect area = QRect(QPoint(left, top), QPoint(right, bottom))
                           .adjusted(-foundMargin, -foundMargin, foundMargin, foundMargin)
                           .intersected(QRect(0, 0, columns, rows));
    const double covered = double(area.width()) * double(area.height());
    if (covered > maxMotionShare * double(columns) * double(rows) || double(counted) < minMotionDensity * covered)
        return QRect();
    return area;
}

} // namespace

QList<bool> motionAround(const BlockActivity &activity, qint64 sample, int columns, int rows)
{
    if (columns <= 0 || rows <= 0)
        return {};
    // The nearest moving areas before and after the sample, nearest first.
    QList<QRect> before;
    QList<QRect> after;
    for (qint64 distance = 1; distance <= motionReach; ++distance) {
        const QRect earlier = movingArea(activity, sample - distance, columns, rows);
        if (!earlier.isEmpty())
            before.append(earlier);
        const QRect later = movingArea(activity, sample + distance, columns, rows);
        if (!later.isEmpty())
            after.append(later);
    }
    QList<QRect> areas;
    if (!before.isEmpty() && !after.isEmpty())
        areas = {before.constFirst(), after.constFirst()};
    else if (before.size() == 2)
        areas = before;
    else if (after.size() == 2)
        areas = after;
    else
        return {};
    // Moving picture that stays in one place is moving picture unless it is
    // small enough for a found region; what moved on may be larger.
    const auto small = [&](const QRect &area) {
        return double(area.width()) * double(area.height()) <= maxFoundShare * double(columns) * double(rows);
    };
    if (areas.constFirst() == areas.constLast() && !small(areas.constFirst()))
        return {};
    QList<bool> motion(qsizetype(columns) * rows, false);
    for (const QRect &area : std::as_const(areas)) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::fill_n(motion.begin() + qsizetype(y) * columns + area.left(), area.width(), true);
    }
    return motion;
}

void forgetBefore(BlockActivity *activity, qint64 sample)
{
    const qint64 keepFrom = sample - qint64(activityMemory) * activity->window + 1;
    while (activity->first < keepFrom && !activity->changes.isEmpty()) {
        activity->changes.removeFirst();
        ++activity->first;
    }
}
