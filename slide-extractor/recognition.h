#ifndef TESSARY_RECOGNITION_H
#define TESSARY_RECOGNITION_H

#include "ocr.h"

#include <QImage>
#include <QList>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// The text of the slides read on a worker thread while the talk is still
// being sampled: slides are handed over as they are settled, in order, and
// their texts are there once finishRecognition returns. At most
// maxWaiting slides wait for the worker; a slide handed over beyond that
// waits for room, so a talk whose slides come faster than they can be read
// holds a few pictures, never all of them.
struct SlideRecognition
{
    static constexpr int maxWaiting = 4;
    OcrEngine engine;
    std::thread worker;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<QImage> waiting; // slides not yet read, oldest first
    bool closing = false; // no more slides will come
    QList<SlideText> texts; // slide k (from 1) is texts[k - 1]

    // A run that ends early still lets the worker finish what it holds.
    ~SlideRecognition();
};

// Starts the worker with an engine that startOcrEngine made.
void startRecognition(SlideRecognition *recognition, const OcrEngine &engine);

// Hands over the next slide, waiting while maxWaiting slides wait already.
void queueRecognition(SlideRecognition *recognition, const QImage &slide);

// Waits until every slide handed over has been read, and ends the worker.
void finishRecognition(SlideRecognition *recognition);

#endif
