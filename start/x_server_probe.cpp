#include "start/x_server_probe.h"

#include <QRegularExpression>
#include <QString>

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstring>

namespace {

// Whether a server listens at the local display, ":N" or "unix:N" with perhaps a screen: it
// listens on a socket named after N, in the abstract namespace or as a file.
bool Listens(const QByteArray& display) {
  static const QRegularExpression local("^(?:unix)?:(\\d+)(?:\\.\\d+)?$");
  const auto m = local.match(QString::fromUtf8(display));
  if (!m.hasMatch()) return false;
  const QByteArray path = "/tmp/.X11-unix/X" + m.captured(1).toUtf8();
  for (const bool abstract : {true, false}) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + (abstract ? 1 : 0), path.constData(), path.size());
    const socklen_t length = offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0);
    const int socket_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_fd < 0) return false;
    const bool listens =
        ::connect(socket_fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    close(socket_fd);
    if (listens) return true;
  }
  return false;
}

// What a connection to `display` ends with: libxcb's error, and the reason the server gave
// for refusing it, which libxcb writes to standard error itself (here into a file of its own,
// so that it is not said twice).
constexpr std::size_t kReasonBytes = 256;  // far more than the X server's reasons take

struct Connection {
  int error = XCB_CONN_ERROR;
  QByteArray reason;
};

Connection Connect(const QByteArray& display) {
  Connection connection;
  const int reason_fd = memfd_create("xcb-reason", MFD_CLOEXEC);
  const int standard_error = dup(STDERR_FILENO);
  if (reason_fd < 0 || standard_error < 0) return connection;
  dup2(reason_fd, STDERR_FILENO);
  // Given somewhere to put the screen's number, libxcb checks that the server has it.
  int screen = 0;
  xcb_connection_t* x = xcb_connect(display.constData(), &screen);
  connection.error = xcb_connection_has_error(x);
  xcb_disconnect(x);
  dup2(standard_error, STDERR_FILENO);
  close(standard_error);
  char text[kReasonBytes];
  const ssize_t read = pread(reason_fd, text, sizeof text, 0);
  if (read > 0) connection.reason = QByteArray(text, int(read)).trimmed();
  close(reason_fd);
  return connection;
}

}  // namespace

XServerAnswer AskXServer(const QByteArray& display) {
  if (!Listens(display)) return XServerAnswer::kNothing;
  const Connection connection = Connect(display);
  if (connection.error == XCB_CONN_CLOSED_INVALID_SCREEN) return XServerAnswer::kNoSuchScreen;
  // The X server's own words (dix's) when every client slot is taken.
  if (connection.reason.contains("Maximum number of clients")) return XServerAnswer::kFull;
  return XServerAnswer::kRefused;
}
