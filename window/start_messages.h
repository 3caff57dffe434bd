#pragma once

#include <QByteArray>
#include <QStringList>
#include <QtMessageHandler>

#include <functional>

// Holds back Qt's messages while the application connects to the windowing system. When that
// fails, Qt would print several lines that suggest reinstalling and then abort; instead the
// program says in one line which display it could not reach and exits with status 1. When it
// succeeds, the messages held back are passed on as Qt would have printed them. One object at
// a time; it puts back the message handler it found when it goes.
class StartUpMessages {
 public:
  StartUpMessages();
  ~StartUpMessages();
  StartUpMessages(const StartUpMessages&) = delete;
  StartUpMessages& operator=(const StartUpMessages&) = delete;

  // The connection is made: passes on what was held back and stops holding messages. From then
  // on, Qt's line on a broken X connection is replaced by one that says what broke it.
  void Connected();

  // The window cannot open after all: says `why` in the program's one line, in place of what
  // was held back, and returns the status to end with, 1.
  int Refuse(const QByteArray& why);
};

// The line that explains a Wayland connection that Qt gave up on while the program started,
// from Qt's word on it (see EndsOnBrokenWayland) and the WAYLAND_DISPLAY it had.
QByteArray ExplainBrokenWaylandStart(const QString& message, const QByteArray& wayland_display);

// What Qt's "The X11 connection broke (error N)" means, in a line; empty for other messages.
QByteArray ExplainBrokenConnection(const QString& message);

// Whether Qt ends the program after this message, its word on a lost Wayland connection.
bool EndsOnBrokenWayland(const QString& message);

// Whether a message of Qt's only says how Qt went on in the usual way, and reports no fault.
bool IsNoFault(const QString& message);

// Whether an X server listens at the local display `display` (":0", "unix:1.0"), so that a
// failed connection there was refused rather than unanswered.
bool XServerListens(const QByteArray& display);

// The one line that explains a failed start, from the messages Qt gave while it tried, the
// DISPLAY and WAYLAND_DISPLAY it had (empty when not set), and whether an X server listens at
// the display it tried.
QByteArray ExplainFailedStart(
    const QStringList& messages, const QByteArray& x_display, const QByteArray& wayland_display,
    const std::function<bool(const QByteArray&)>& x_server_listens = XServerListens);
