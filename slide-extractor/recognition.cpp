/*
 * Reads slide text on a worker thread fed through a bounded queue guarded by one mutex and one
 * condition variable. queueRecognition blocks while maxWaiting slides wait. The worker reads the
 * oldest slide with the lock released, then appends its text and pops it under the lock, so texts
 * keep hand-over order. finishRecognition sets closing and joins, and the destructor calls it too.
 */
#include "recognition.h"

namespace {

void readSlides(SlideRecognition *recognition)
{
    std::unique_lock<std::mutex> guard(recognition->lock);
    for (;;) {
        recognition->changed.wait(guard,
                                  [recognition] { return recognition->closing || !recognition->waiting.empty(); });
        // Reached with closing set and slides still queued, the loop goes on, so every slide
        // handed over is read before the worker returns.
        if (recognition->waiting.empty())
            return;
        // The slide stays in the queue while it is read, so that it counts
        // against the bound until the worker is done with it.
        const QImage slide = recognition->waiting.front();
        guard.unlock();
        // Unlocked so queueRecognition can add slides during the slow read.
        SlideText text = recogniseSlide(&recognition->engine, slide);
        guard.lock();
        recognition->texts.append(std::move(text));
        recognition->waiting.pop_front();
        // Wakes a queueRecognition waiting for room.
        recognition->changed.notify_all();
    }
}

} // namespace

void startRecognition(SlideRecognition *recognition, const OcrEngine &engine)
{
    recognition->engine = engine;
    recognition->worker = std::thread(readSlides, recognition);
}

void queueRecognition(SlideRecognition *recognition, const QImage &slide)
{
    std::unique_lock<std::mutex> guard(recognition->lock);
    recognition->changed.wait(
        guard, [recognition] { return recognition->waiting.size() < size_t(SlideRecognition::maxWaiting); });
    recognition->waiting.push_back(slide);
    recognition->changed.notify_all();
}

void finishRecognition(SlideRecognition *recognition)
{
    // A run without OCR never started the worker, and a second call after the join (the
    // destructor's) finds it no longer joinable.
    if (!recognition->worker.joinable())
        return;
    {
        const std::lock_guard<std::mutex> guard(recognition->lock);
        recognition->closing = true;
    }
    recognition->changed.notify_all();
    recognition->worker.join();
}

SlideRecognition::~SlideRecognition()
{
    finishRecognition(this);
}
