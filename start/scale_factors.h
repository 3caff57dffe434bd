#pragma once

#include <QByteArray>

// Qt takes any number for a scale factor, and one that is not finite and positive breaks every
// size and position. Removes QT_SCALE_FACTOR, and QT_SCREEN_SCALE_FACTORS, from the environment
// when they hold such a factor, before Qt reads them; returns the line that says so, or an
// empty one.
QByteArray DropUnusableScaleFactors();
