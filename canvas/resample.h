#pragma once

#include <QImage>
#include <QRect>

// Redraws the part `area` (device-independent pixels) of a picture held at one device pixel
// ratio into an image of the same picture at another: each pixel of `to` within the area
// becomes the mean of `from` over the part of the picture it covers, each of `from`'s pixels
// weighed by how much of it lies there. So a ratio twice the other doubles each pixel exactly,
// half of it averages each two by two, and the way back from either gives what there was.
// Both images cover the same picture from its top-left corner; the ratios are the images'.
//
// Preconditions: both are Format_RGB32 and not null, with finite positive ratios. Pixels of
// `to` outside `area`, and inside it but past `from`, are left as they are.
void Resample(const QImage& from, QImage& to, const QRect& area);
