#pragma once

#include <QSize>

// Whether Qt's own buffers for a window of `device_pixels` can be had, beside what is held now.
bool BuffersFit(QSize device_pixels);
