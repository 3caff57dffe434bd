#pragma once

// Where the Qt releases that sketchpad is built with behave differently, each in one place:
// Debian 12 has Qt 6.4, Debian 13 Qt 6.8 and Debian testing Qt 6.11 (as 6.8 in each place
// below), and all three are tested. The releases between are not; their checks below take
// the newer behaviour from the release that brought it, where that is known (6.6 for the
// ratio's event), and otherwise from 6.5 on.

#include <QEvent>
#include <QtGlobal>

namespace qt_versions {

// Qt 6.6 sends a widget QEvent::DevicePixelRatioChange when its window's ratio changes (a
// screen of another scale, a new scale of its screen). Qt 6.4 sends nothing, and a widget
// must ask for the ratio where a change shows: at a repaint, a resize, a pointer move. Whether
// a widget takes its window's ratio again at `event`, before it handles it.
inline bool ShowsPixelRatio(const QEvent& event) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
  return event.type() == QEvent::DevicePixelRatioChange;
#else
  const QEvent::Type type = event.type();
  return type == QEvent::Paint || type == QEvent::Resize || type == QEvent::MouseMove;
#endif
}

// When the connection to the Wayland compositor breaks (the compositor died), Qt says so in a
// warning and ends the program at once: Qt 6.4 with status 1, Qt 6.8 with _exit(-1), status
// 255, unless QT_WAYLAND_RECONNECT asks it to connect again. The program ends with status 1
// on every release, so where Qt would not, it does so itself after the warning.
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
inline constexpr bool kEndsWithStatus1OnBrokenWayland = false;
inline constexpr bool kReconnectsToWayland = true;
#else
inline constexpr bool kEndsWithStatus1OnBrokenWayland = true;
inline constexpr bool kReconnectsToWayland = false;
#endif

// QT_SCREEN_SCALE_FACTORS holds a factor, or NAME=FACTOR, for each screen. Qt 6.4 splits them
// at ';' alone: "1,5" is then one factor that is not a number, and Qt drops the whole value.
// Qt 6.8 has not been seen to differ here.
inline constexpr char16_t kScreenScaleFactorSeparator = u';';

// Qt says that a thread could not be created through qErrnoWarning(): a critical message in
// Qt 6.4, a warning from 6.5 on.
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
inline constexpr QtMsgType kErrnoWarningType = QtWarningMsg;
#else
inline constexpr QtMsgType kErrnoWarningType = QtCriticalMsg;
#endif

}  // namespace qt_versions
