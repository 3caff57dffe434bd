#pragma once

#include <QByteArray>

// What an X server at a local display says to a connection, asked again once Qt could not
// connect there: Qt says only that it could not.
enum class XServerAnswer {
  kNothing,       // no server listens there
  kRefused,       // one listens but would not take the connection (its authorization, most often)
  kNoSuchScreen,  // it took the connection, but has no screen of the number asked for
  kFull,          // it takes no more clients: its client limit is reached
};

// Asks the X server at `display` (":0", "unix:1.0", ":1.7"), as libxcb connects to it.
XServerAnswer AskXServer(const QByteArray& display);
