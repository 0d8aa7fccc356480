// Analysis tool for the noise benchmark: the split search of quorrin with
// other quiet tests, run on raw 32-bit float samples read from standard
// input (ffmpeg -i IN -f f32le -ac C -ar R -). Prints a listing like
// quorrin's (part name, tab, start - end in seconds) so that the same scorer
// reads both. Plain C++17, no Qt: it is built by the benchmark script.
//
//   quorrin-noise-proto --rate R --channels C --max S --tolerance S
//                       [--min-pause S] --mode sample|window|auto
//                       [--level FRACTION|NdB] [--window-ms MS]
//                       [--margin DB] [--percentile P] [--ceiling DB]
//                       [--dump-histogram]
//
// sample: a frame is quiet when the mean of its channels' absolute values is
//         below --level (quorrin today, default 0.005).
// window: frames are grouped into windows of --window-ms aligned on the
//         stream; a window is quiet when its RMS (all channels) is below
//         --level; a pause is a run of quiet windows at least --min-pause
//         long and its cut point is the middle frame of that run.
// auto:   like window, with the level chosen from a histogram of window
//         levels gathered as the stream arrives (see chooseLevel). Runs and
//         cut points are kept for every level of a 1 dB grid at once, so the
//         decision made with the level of the moment is exactly the one that
//         level would have given from the start.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int gridLow = -100;  // dBFS of the lowest grid level
constexpr int gridHigh = -10;  // dBFS of the highest grid level
constexpr int gridSize = gridHigh - gridLow + 1;

struct Options
{
    double rate = 44100, max = 300, tolerance = 60, minPause = 0.5;
    int channels = 1;
    std::string mode = "sample";
    double level = 0.005;      // linear
    double windowMs = 10;
    double margin = 8;         // dB above the noise floor
    double percentile = 10;    // % of windows at or below the noise floor
    double floorDb = -46.0206; // the auto level never goes below this (0.005)
    double ceiling = -20;      // nor above this
    double loudPercentile = 0;  // >0: speech level from this percentile instead of the median of louder windows
    double headroom = 8;        // the level stays this far below the speech level
    bool dumpHistogram = false;
};

struct Scanner
{
    int64_t targetFrames, minFrames, maxFrames, minSilenceFrames;
    int64_t position = 0, segmentStart = 0;
    std::vector<std::pair<int64_t, int64_t>> parts;
};

double parseLevel(const char *text)
{
    std::string s(text);
    if (s.size() > 2 && s.compare(s.size() - 2, 2, "dB") == 0)
        return std::pow(10.0, std::atof(s.substr(0, s.size() - 2).c_str()) / 20.0);
    return std::atof(text);
}

// The part decisions of one frame, given the quiet run and cut point of the
// level in use (today's rules, unchanged).
void cutIfDue(Scanner &s, int64_t length, int64_t silentRun, int64_t candidate, bool *cutAtPause,
              bool *forced)
{
    *cutAtPause = *forced = false;
    const bool quietThroughout = s.position - silentRun <= s.segmentStart;
    if (length >= s.minFrames && candidate > s.segmentStart && !quietThroughout
        && (length >= s.targetFrames || s.position - candidate >= s.minSilenceFrames)) {
        s.parts.push_back({s.segmentStart, candidate});
        s.segmentStart = candidate;
        *cutAtPause = true;
    }
    if (length >= s.maxFrames) {
        s.parts.push_back({s.segmentStart, s.position});
        s.segmentStart = s.position;
        *forced = true;
    }
}

// The auto level: the noise floor is the level at or below which the given
// share of windows lie; the quiet level sits a margin above it, never below
// the default quiet level (a silent room keeps today's behaviour) and never
// above the ceiling.
// Upper edge (dB) of the histogram bin holding the window at the given
// percentile. Bin b holds window levels in [gridLow + b - 1, gridLow + b).
int percentileDb(const std::vector<int64_t> &histogram, int64_t windows, double percentile)
{
    const int64_t wanted = std::max<int64_t>(1, int64_t(std::ceil(double(windows) * percentile / 100.0)));
    int64_t seen = 0;
    int bin = 0;
    for (; bin < int(histogram.size()) - 1; ++bin) {
        seen += histogram[bin];
        if (seen >= wanted)
            break;
    }
    return gridLow + bin;
}

int chooseLevel(const std::vector<int64_t> &histogram, int64_t windows, const Options &o)
{
    if (windows == 0)
        return int(std::ceil(o.floorDb)) - gridLow;
    const int floor = percentileDb(histogram, windows, o.percentile);
    double level = double(floor) + o.margin;
    level = std::max(level, o.floorDb);
    if (o.loudPercentile > 0) {
        const int loud = percentileDb(histogram, windows, o.loudPercentile);
        level = std::min(level, double(loud) - o.headroom);
    } else {
        // The speech level: the median of the windows louder than the level
        // so far (whatever share of the recording speech takes up).
        const int first = std::min(std::max(int(std::ceil(level)) - gridLow + 1, 0), int(histogram.size()) - 1);
        int64_t louder = 0;
        for (int b = first; b < int(histogram.size()); ++b)
            louder += histogram[b];
        if (louder > 0) {
            int64_t seen = 0;
            int b = first;
            for (; b < int(histogram.size()) - 1; ++b) {
                seen += histogram[b];
                if (2 * seen >= louder)
                    break;
            }
            level = std::min(level, double(gridLow + b) - o.headroom);
        }
    }
    level = std::min(level, o.ceiling);
    // Grid index of the first grid level at or above the chosen one.
    int index = int(std::ceil(level)) - gridLow;
    return std::min(std::max(index, 0), gridSize - 1);
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "missing value for %s\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--rate") o.rate = std::atof(next());
        else if (a == "--channels") o.channels = std::atoi(next());
        else if (a == "--max") o.max = std::atof(next());
        else if (a == "--tolerance") o.tolerance = std::atof(next());
        else if (a == "--min-pause") o.minPause = std::atof(next());
        else if (a == "--mode") o.mode = next();
        else if (a == "--level") o.level = parseLevel(next());
        else if (a == "--window-ms") o.windowMs = std::atof(next());
        else if (a == "--margin") o.margin = std::atof(next());
        else if (a == "--percentile") o.percentile = std::atof(next());
        else if (a == "--ceiling") o.ceiling = std::atof(next());
        else if (a == "--headroom") o.headroom = std::atof(next());
        else if (a == "--loud-percentile") o.loudPercentile = std::atof(next());
        else if (a == "--dump-histogram") o.dumpHistogram = true;
        else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    const int channels = std::max(o.channels, 1);
    Scanner s;
    s.targetFrames = std::llround(o.rate * o.max);
    s.minFrames = std::llround((o.max - o.tolerance) * o.rate);
    s.maxFrames = std::llround((o.max + o.tolerance) * o.rate);
    s.minSilenceFrames = std::llround(o.rate * o.minPause);
    const bool windowed = o.mode != "sample";
    const bool automatic = o.mode == "auto";
    const int64_t windowFrames = std::max<int64_t>(1, std::llround(o.rate * o.windowMs / 1000.0));

    // sample mode
    int64_t silentRun = 0, candidate = -1;
    // windowed modes: per grid level, quiet windows in a row and cut point
    std::vector<int64_t> runWindows(gridSize, 0), candidates(gridSize, -1);
    std::vector<int64_t> histogram(gridSize + 1, 0);
    int64_t windows = 0;
    int64_t lastWindowEnd = 0;
    double power = 0;
    int64_t inWindow = 0;
    const int fixedIndex = gridSize; // explicit level: kept in an extra slot
    runWindows.push_back(0);
    candidates.push_back(-1);
    const double fixedPower = o.level * o.level;
    int levelIndex = automatic ? -1 : fixedIndex;
    int64_t levelChosenAt = -1;
    std::vector<int> levelsUsed;

    std::vector<char> buffer(1 << 16);
    std::vector<char> carry;
    const size_t frameBytes = 4 * size_t(channels);
    size_t have = 0;
    for (;;) {
        const size_t got = std::fread(buffer.data() + have, 1, buffer.size() - have, stdin);
        if (got == 0)
            break;
        have += got;
        const size_t frames = have / frameBytes;
        const char *p = buffer.data();
        for (size_t k = 0; k < frames; ++k, p += frameBytes) {
            float samples[16];
            std::memcpy(samples, p, 4 * std::min(channels, 16));
            if (!windowed) {
                double sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum += std::fabs(double(samples[c]));
                const double level = sum / channels;
                if (level < o.level) {
                    ++silentRun;
                    if (silentRun >= s.minSilenceFrames)
                        candidate = s.position - silentRun / 2;
                } else {
                    silentRun = 0;
                }
            } else {
                for (int c = 0; c < channels; ++c)
                    power += double(samples[c]) * double(samples[c]);
                if (++inWindow == windowFrames) {
                    const double mean = power / double(windowFrames * channels);
                    // Not-a-number counts as loud (top bin, never quiet).
                    const double db = std::isnan(mean) ? 1000.0
                        : mean > 0 ? 10.0 * std::log10(mean) : -1000.0;
                    // Window levels below the grid fall in bin 0, above it in the top bin.
                    const double clamped = std::min(std::max(std::floor(db), double(gridLow - 1)), double(gridHigh));
                    const int bin = int(clamped) - gridLow + 1;
                    ++histogram[bin];
                    ++windows;
                    const int64_t windowEnd = s.position + 1; // one past its last frame
                    auto note = [&](int j, bool quiet) {
                        if (!quiet) {
                            runWindows[j] = 0;
                            return;
                        }
                        ++runWindows[j];
                        const int64_t length = runWindows[j] * windowFrames;
                        // The middle frame of the quiet run, the earlier of
                        // two middles, as for a run of quiet frames.
                        if (length >= s.minSilenceFrames)
                            candidates[j] = windowEnd - 1 - length / 2;
                    };
                    if (automatic) {
                        for (int j = 0; j < gridSize; ++j)
                            note(j, db < double(gridLow + j));
                    } else {
                        note(fixedIndex, mean < fixedPower);
                    }
                    power = 0;
                    inWindow = 0;
                    lastWindowEnd = windowEnd;
                }
            }
            ++s.position;
            const int64_t length = s.position - s.segmentStart;
            if (length >= std::min(s.minFrames, s.maxFrames)) {
                if (automatic && levelChosenAt != windows) {
                    levelIndex = chooseLevel(histogram, windows, o);
                    levelChosenAt = windows;
                }
                bool cut, forced;
                if (windowed) {
                    // The frames of the window under way count as going on
                    // with the quiet run until the window says otherwise.
                    const int64_t run = runWindows[levelIndex] > 0
                        ? runWindows[levelIndex] * windowFrames + (s.position - lastWindowEnd) : 0;
                    cutIfDue(s, length, run, candidates[levelIndex], &cut, &forced);
                    if (cut || forced)
                        levelsUsed.push_back(levelIndex);
                    if (forced)
                        for (size_t j = 0; j < runWindows.size(); ++j) {
                            runWindows[j] = 0;
                            candidates[j] = -1;
                        }
                } else {
                    cutIfDue(s, length, silentRun, candidate, &cut, &forced);
                    if (cut)
                        candidate = -1;
                    if (forced) {
                        candidate = -1;
                        silentRun = 0;
                    }
                }
            }
        }
        const size_t used = frames * frameBytes;
        std::memmove(buffer.data(), buffer.data() + used, have - used);
        have -= used;
    }
    if (s.segmentStart < s.position)
        s.parts.push_back({s.segmentStart, s.position});
    for (size_t k = 0; k < s.parts.size(); ++k)
        std::printf("part_%03zu\t%.9fs - %.9fs\n", k + 1, double(s.parts[k].first) / o.rate,
                    double(s.parts[k].second) / o.rate);
    if (automatic) {
        std::fprintf(stderr, "levels at the cuts (dBFS):");
        for (int j : levelsUsed)
            std::fprintf(stderr, " %d", gridLow + j);
        std::fprintf(stderr, "; at the end: %d\n", gridLow + chooseLevel(histogram, windows, o));
    }
    if (o.dumpHistogram)
        for (int b = 0; b <= gridSize; ++b)
            if (histogram[b])
                std::fprintf(stderr, "hist %4d %lld\n", gridLow + b - 1, (long long)histogram[b]);
    return 0;
}
