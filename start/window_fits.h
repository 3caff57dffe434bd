#pragma once

#include <QByteArray>

#include "window/sketch_window.h"

// Where Qt's platform has started but the window still cannot be shown, why, in a line; each
// returns an empty line where all is well.

// Why the screens Qt has cannot take the window: it knows of none, or one of the window's
// pixels is larger than all of them.
QByteArray WhyNoScreenTakesIt();

// Why `window` cannot be shown: it is smaller than a pixel, or the memory for its canvas, for
// Qt's buffers or for a thread of Qt's cannot be had.
QByteArray WhyItCannotShow(const SketchWindow& window);
