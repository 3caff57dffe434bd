#pragma once

#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QWidget>

#include <optional>

// Where the window goes on the desktop, and how large it may be there.

// The largest the window may be: what the screens can show, together where they make one
// desktop and each alone where not, in whole device pixels. A window larger than that could
// not be seen whole, and its canvas and Qt's own buffers would hold memory for nothing. Empty
// where a pixel of the window is larger than every screen.
QSize ShowableSize();

// Whether Qt has been told of `screen` by the platform: where it has been told of none, it
// puts a stand-in of no size in its place (Qt 6.4 on a Wayland display that sent no output).
bool ScreenKnown(const QScreen& screen);

// What the desktop's panels leave of `screen` (on X11 its part of _NET_WORKAREA), in the
// window's pixels that lie wholly on it, scaled from the platform's own: Qt 6.11's QScreen::availableGeometry scales
// its size but keeps its offset from the screen's corner in the platform's pixels (at scale 1.5
// below a panel of 150 of them it began 150 down, where the panel ends at 100).
QRect AvailableArea(const QScreen& screen);

// Where a window of `size` goes to be centred on `area` (a screen's available area).
QPoint CentredOn(const QRect& area, QSize size);

// Centres `window` on its screen, frame and all, once the window manager's frame is known:
// until then the window was placed for its client area alone. Returns whether it did; a
// Wayland compositor places windows itself, and there it never does.
bool CentreWithFrame(QWidget& window);

// Where `window` goes when it takes `size` on its screen: its top-left stays, unless that would
// take its centre, by which X11 picks a window's screen, off the screen it is on, where its
// centre then stays; a size taken for a new screen so never takes it back to the old one.
// Empty where the top-left stays, or the platform places windows itself.
std::optional<QPoint> PlaceForSize(const QWidget& window, QSize size);

// Keeps the window manager's resize steps from cutting `size`, `window`'s size at its screen's
// ratio; called once its platform window is made, before it is shown, and before it asks for
// its size on a screen of another ratio.
void AlignResizeSteps(QWidget& window, QSize size);
