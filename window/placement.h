#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

// Where the window goes on the desktop, and how large it may be there.

// The largest the window may be: what the screens can show, together where they make one
// desktop and each alone where not, in whole device pixels. A window larger than that could
// not be seen whole, and its canvas and Qt's own buffers would hold memory for nothing. Empty
// where a pixel of the window is larger than every screen.
QSize ShowableSize();

// Where a window of `size` goes to be centred on `area` (a screen's available geometry).
QPoint CentredOn(const QRect& area, QSize size);

// Centres `window` on its screen, frame and all, once the window manager's frame is known:
// until then the window was placed for its client area alone. Returns whether it did; a
// Wayland compositor places windows itself, and there it never does.
bool CentreWithFrame(QWidget& window);

// Keeps the window manager's resize steps from cutting `window`'s size; called once its
// platform window is made, before it is shown.
void AlignResizeSteps(QWidget& window);
