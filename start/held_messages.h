#pragma once

#include <QByteArray>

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

  // The program ends before its window opens, for a reason of its own that it has said: what
  // was held back is dropped. Returns `status`.
  int Discard(int status);

  // The window cannot open after all: says `why` in the program's one line, in place of what
  // was held back, and returns the status to end with, 1.
  int Refuse(const QByteArray& why);
};
