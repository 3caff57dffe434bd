#pragma once

#include <QByteArray>

// Whether an X server listens at the local display `display` (":0", "unix:1.0"), so that a
// failed connection there was refused rather than unanswered.
bool XServerListens(const QByteArray& display);
