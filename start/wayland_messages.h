#pragma once

#include <QByteArray>
#include <QString>

// Qt's words on a Wayland connection that it gives up on.

// Whether Qt ends the program after this message, its word on a lost Wayland connection.
bool EndsOnBrokenWayland(const QString& message);

// Why the window cannot open, from Qt's word on a Wayland connection that broke while the
// program started (see EndsOnBrokenWayland) and the WAYLAND_DISPLAY it had.
QByteArray ExplainBrokenWaylandStart(const QString& message, const QByteArray& wayland_display);

// The Wayland display that Qt connects to, named as the program's lines name it.
QByteArray WaylandDisplayNamed(const QByteArray& wayland_display);
