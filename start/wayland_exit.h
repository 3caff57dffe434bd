#pragma once

#include <QObject>

// On Wayland, ends the program with STATUS as soon as WINDOW, its last object of its own, has
// been destroyed: before Qt's platform teardown, which in Qt 6.4 can wait for ever on one of its
// Wayland event threads. Elsewhere it does nothing. Returns STATUS.
int EndOnWaylandWhenDestroyed(QObject& window, int status);
