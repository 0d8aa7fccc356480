#pragma once

#include <QImage>

// How alike two frames look, from 0.0 (every red, green and blue value differs
// by 255) to 1.0 (equal colours): one minus the mean absolute channel
// difference over all pixels, divided by 255. Alpha is ignored. Frames of
// different sizes score 0.0; two null images score 1.0.
double frameSimilarity(const QImage &first, const QImage &second);
