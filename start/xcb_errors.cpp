/*
 * Turns Qt's line on a lost X11 connection into one that names the cause, by taking the error
 * number out of the text and looking it up in a table.
 */
#include "start/xcb_errors.h"

#include <QRegularExpression>

#include <iterator>

QByteArray ExplainBrokenConnection(const QString& message) {
  static const QRegularExpression broke("^The X11 connection broke \\(error (\\d+)\\)");
  const auto m = broke.match(message);
  if (!m.hasMatch()) return {};
  // xcb_connection_has_error()'s codes, from xcb.h.
  static const char* const kWhy[] = {
      nullptr,
      "a socket or pipe failed: the X server went away, or the machine is out of resources",
      "the X server lacks an extension the program needs",
      "out of memory",
      "a request was longer than the X server takes",
      "the display name could not be understood",
      "the display has no such screen",
      "passing a file descriptor to the X server failed",
  };
  const int error = m.captured(1).toInt();
  const QByteArray code = " (xcb error " + QByteArray::number(error) + ")";
  // Code 3 gives "out of memory"; 0, 8 and above, and a number too large for int, which toInt
  // turns into 0, give "it broke".
  const QByteArray why = error > 0 && error < int(std::size(kWhy)) ? kWhy[error] : "it broke";
  return "the connection to the X server broke: " + why + code;
}
