#include "start/x_server_probe.h"

#include <QRegularExpression>
#include <QString>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

bool XServerListens(const QByteArray& display) {
  // A local display, ":N" or "unix:N" with perhaps a screen: its server listens on a socket
  // named after N, in the abstract namespace or as a file.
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
