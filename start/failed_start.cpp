#include "start/failed_start.h"

#include <QList>
#include <QRegularExpression>

#include "start/qt_notices.h"
#include "start/wayland_messages.h"

namespace {

// What Qt's messages say it tried, and how each try ended.
struct WhatQtSaid {
  bool x_tried = false;  // with the display it names, or none when neither -display nor DISPLAY
  QByteArray x_tried_at;
  bool wayland_tried = false;
  // Connected, but what answered offered no shell to put a window in (Qt 6.8's word when the
  // socket is not a compositor's and closes at once).
  bool wayland_offered_no_shell = false;
  QByteArray missing_plugin, unloadable_plugin;
  // Qt's last word is that no platform plugin could start, rather than a platform's own.
  bool no_plugin_started = false;
  // Why the platform failed in its own words: the first line of the last message before the
  // fatal one that is neither one of Qt's on plugins nor a notice.
  QByteArray platform_reason;
};

WhatQtSaid Read(const QStringList& messages) {
  static const QRegularExpression x_failed("could not connect to display (\\S*)");
  static const QRegularExpression wayland_failed("Failed to create wl_display");
  static const QRegularExpression wayland_no_shell("Loading shell integration failed");
  static const QRegularExpression plugin_missing(
      "Could not find the Qt platform plugin \"(\\w+)\"");
  static const QRegularExpression plugin_unloadable(
      "Could not load the Qt platform plugin \"(\\w+)\" in .* even though it was found");
  static const QRegularExpression no_plugin_started("no Qt platform plugin could be initialized");
  WhatQtSaid said;
  for (const QString& text : messages) {
    if (IsNoFault(text)) continue;
    if (const auto m = x_failed.match(text); m.hasMatch()) {
      said.x_tried = true;
      said.x_tried_at = m.captured(1).toUtf8();
    }
    if (wayland_failed.match(text).hasMatch()) said.wayland_tried = true;
    if (wayland_no_shell.match(text).hasMatch()) said.wayland_offered_no_shell = true;
    if (const auto m = plugin_missing.match(text); m.hasMatch()) {
      said.missing_plugin = m.captured(1).toUtf8();
    }
    if (const auto m = plugin_unloadable.match(text); m.hasMatch()) {
      said.unloadable_plugin = m.captured(1).toUtf8();
    }
    said.no_plugin_started = no_plugin_started.match(text).hasMatch();
    const bool about_plugins = plugin_missing.match(text).hasMatch() ||
                               plugin_unloadable.match(text).hasMatch() || said.no_plugin_started;
    // A platform says why in a warning before its fatal line, which may only name the kind of
    // failure (minimalegl's "EGL error"); the fatal line is the reason where it is alone.
    if (!about_plugins && (&text != &messages.last() || said.platform_reason.isEmpty())) {
      said.platform_reason = text.split('\n').first().toUtf8();
    }
  }
  return said;
}

// The X server's own answer at the display Qt tried, in a line; empty where none answered.
QByteArray XServerSaid(XServerAnswer answer, const QByteArray& display) {
  const QByteArray server = "the X server at \"" + display + "\"";
  switch (answer) {
    case XServerAnswer::kNothing:
      return {};
    case XServerAnswer::kRefused:
      // Its authorization, most often; libxcb's line before this one says.
      return server + " refused the connection (is XAUTHORITY the server's?)";
    case XServerAnswer::kNoSuchScreen: {
      static const QRegularExpression screen("\\.(\\d+)$");
      const auto m = screen.match(QString::fromUtf8(display));
      return server + " has no screen " +
             (m.hasMatch() ? m.captured(1).toUtf8() : "of that number");
    }
    case XServerAnswer::kFull:
      return server + " takes no more clients: its client limit is reached";
  }
  return {};
}

// Each display that was tried and failed, joined in one line; empty where none was.
QByteArray DisplaysThatFailed(const WhatQtSaid& said, const QByteArray& wayland_display,
                              const QByteArray& x_server_said) {
  QList<QByteArray> tried;
  if (said.wayland_tried) tried << "Wayland display " + WaylandDisplayNamed(wayland_display);
  if (!said.x_tried_at.isEmpty() && x_server_said.isEmpty()) {
    tried << "X display \"" + said.x_tried_at + "\"";
  }
  QList<QByteArray> reasons;
  if (!tried.isEmpty()) reasons << "nothing answers at " + tried.join(" or ");
  if (!x_server_said.isEmpty()) reasons << x_server_said;
  if (said.wayland_offered_no_shell) {
    reasons << "the Wayland display " + WaylandDisplayNamed(wayland_display) +
                   " offered no shell for a window";
  }
  return reasons.join(", and ");
}

}  // namespace

QByteArray ExplainFailedStart(const QStringList& messages, const QByteArray& x_display,
                              const QByteArray& wayland_display,
                              const std::function<XServerAnswer(const QByteArray&)>& ask_x_server) {
  const WhatQtSaid said = Read(messages);
  // An X server that is there but would not take the connection is not one that does not
  // answer.
  const QByteArray x_server_said =
      said.x_tried_at.isEmpty() ? QByteArray()
                                : XServerSaid(ask_x_server(said.x_tried_at), said.x_tried_at);
  if (QByteArray failed = DisplaysThatFailed(said, wayland_display, x_server_said);
      !failed.isEmpty()) {
    return failed;
  }
  if (!said.missing_plugin.isEmpty()) {
    return "Qt's platform plugin \"" + said.missing_plugin + "\" is not installed" +
           (said.x_tried ? " and DISPLAY is not set" : "");
  }
  // A platform that started and then failed of its own (eglfs without a DRM device): Qt's
  // reason, rather than a display that platform does not need.
  if (!said.no_plugin_started && !said.platform_reason.isEmpty()) return said.platform_reason;
  if (said.x_tried) {
    return wayland_display.isEmpty() ? "neither DISPLAY nor WAYLAND_DISPLAY is set"
                                     : "DISPLAY is not set";
  }
  if (x_display.isEmpty() && wayland_display.isEmpty()) {
    return "neither DISPLAY nor WAYLAND_DISPLAY is set";
  }
  // Found, but its libraries could not be loaded (one missing, no memory to map them).
  if (!said.unloadable_plugin.isEmpty()) {
    return "Qt's platform plugin \"" + said.unloadable_plugin +
           "\" is there but could not be loaded";
  }
  // Another platform failed; Qt's own first line says which and why.
  return said.platform_reason.isEmpty() ? QByteArray("the platform failed to start")
                                        : said.platform_reason;
}
