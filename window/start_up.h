#pragma once

#include <QByteArray>
#include <QStringList>
#include <QtMessageHandler>

// Holds back Qt's messages while the application connects to the windowing system. When that
// fails, Qt would print several lines that suggest reinstalling and then abort; instead the
// program says in one line which display it could not reach and exits with status 1. When it
// succeeds, the messages held back are passed on as Qt would have printed them.
class StartUpMessages {
 public:
  StartUpMessages();
  ~StartUpMessages();
  StartUpMessages(const StartUpMessages&) = delete;
  StartUpMessages& operator=(const StartUpMessages&) = delete;

  // The connection is made: passes on what was held back and stops holding messages.
  void Connected();
};

// The one line that explains a failed start, from the messages Qt gave while it tried and the
// DISPLAY and WAYLAND_DISPLAY it had (empty when not set).
QByteArray ExplainFailedStart(const QStringList& messages, const QByteArray& x_display,
                              const QByteArray& wayland_display);

// Qt takes any number for a scale factor, and one that is not finite and positive breaks every
// size and position. Removes QT_SCALE_FACTOR, and QT_SCREEN_SCALE_FACTORS, from the environment
// when they hold such a factor, before Qt reads them; returns the line that says so, or an
// empty one.
QByteArray DropUnusableScaleFactors();
