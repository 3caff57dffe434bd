#include "window/start_messages.h"

#include "window/qt_versions.h"

#include <QMessageLogContext>
#include <QRegularExpression>
#include <QStringList>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>

namespace {

struct HeldMessage {
  QtMsgType type;
  QByteArray category, file, function;
  int line;
  QString text;
};

std::mutex held_mutex;
QtMessageHandler next_handler = nullptr;  // the one before the program's
bool holding = false;
QList<HeldMessage> held;

}  // namespace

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

QByteArray ExplainFailedStart(const QStringList& messages, const QByteArray& x_display,
                              const QByteArray& wayland_display,
                              const std::function<bool(const QByteArray&)>& x_server_listens) {
  static const QRegularExpression x_failed("could not connect to display (\\S*)");
  static const QRegularExpression wayland_failed("Failed to create wl_display");
  // Connected, but what answered offered no shell to put a window in (Qt 6.8's word when the
  // socket is not a compositor's and closes at once).
  static const QRegularExpression wayland_no_shell("Loading shell integration failed");
  static const QRegularExpression plugin_missing(
      "Could not find the Qt platform plugin \"(\\w+)\"");
  static const QRegularExpression plugin_unloadable(
      "Could not load the Qt platform plugin \"(\\w+)\" in .* even though it was found");
  bool x_tried = false, wayland_tried = false, wayland_no_shell_said = false;
  QByteArray x_tried_at, missing_plugin, unloadable_plugin;
  for (const QString& text : messages) {
    // Qt names the X display it tried (from -display or DISPLAY), or nothing when neither is set.
    if (const auto m = x_failed.match(text); m.hasMatch()) {
      x_tried = true;
      x_tried_at = m.captured(1).toUtf8();
    }
    if (wayland_failed.match(text).hasMatch()) wayland_tried = true;
    if (wayland_no_shell.match(text).hasMatch()) wayland_no_shell_said = true;
    if (const auto m = plugin_missing.match(text); m.hasMatch()) {
      missing_plugin = m.captured(1).toUtf8();
    }
    if (const auto m = plugin_unloadable.match(text); m.hasMatch()) {
      unloadable_plugin = m.captured(1).toUtf8();
    }
  }

  QList<QByteArray> tried;
  if (wayland_tried) {
    tried << "Wayland display \"" + (wayland_display.isEmpty() ? "wayland-0" : wayland_display) +
                 "\"";
  }
  // An X server that is there but would not take the connection (its authorization, most
  // often: libxcb's line before this one says) is not one that does not answer.
  const bool x_refused = !x_tried_at.isEmpty() && x_server_listens(x_tried_at);
  if (!x_tried_at.isEmpty() && !x_refused) tried << "X display \"" + x_tried_at + "\"";
  const QByteArray cannot = "cannot open a window: ";
  QList<QByteArray> reasons;
  if (!tried.isEmpty()) reasons << "nothing answers at " + tried.join(" or ");
  if (x_refused) {
    reasons << "the X server at \"" + x_tried_at +
                   "\" refused the connection (is XAUTHORITY the server's?)";
  }
  if (wayland_no_shell_said) {
    reasons << "the Wayland display \"" +
                   (wayland_display.isEmpty() ? "wayland-0" : wayland_display) +
                   "\" offered no shell for a window";
  }
  if (!reasons.isEmpty()) return cannot + reasons.join(", and ");
  if (!missing_plugin.isEmpty()) {
    return cannot + "Qt's platform plugin \"" + missing_plugin + "\" is not installed" +
           (x_tried ? " and DISPLAY is not set" : "");
  }
  if (x_tried) {
    return cannot + (wayland_display.isEmpty() ? "neither DISPLAY nor WAYLAND_DISPLAY is set"
                                               : "DISPLAY is not set");
  }
  if (x_display.isEmpty() && wayland_display.isEmpty()) {
    return cannot + "neither DISPLAY nor WAYLAND_DISPLAY is set";
  }
  // Found, but its libraries could not be loaded (one missing, no memory to map them).
  if (!unloadable_plugin.isEmpty()) {
    return cannot + "Qt's platform plugin \"" + unloadable_plugin +
           "\" is there but could not be loaded";
  }
  // Another platform failed; Qt's own first line says which and why.
  return cannot + (messages.isEmpty() ? QByteArray("the platform failed to start")
                                      : messages.first().split('\n').first().toUtf8());
}

bool EndsOnBrokenWayland(const QString& message) {
  // "The Wayland connection broke. Did the Wayland compositor die?", and Qt 6.8's "... broke
  // during blocking read event ..." and "... experienced a fatal error ...".
  static const QRegularExpression lost("^The Wayland connection (broke|experienced a fatal error)");
  if (!lost.match(message).hasMatch()) return false;
  // Qt 6.8 connects again instead, when QT_WAYLAND_RECONNECT is set, after the plain "broke.".
  const bool reconnects = qt_versions::kReconnectsToWayland &&
                          qEnvironmentVariableIsSet("QT_WAYLAND_RECONNECT") &&
                          message.startsWith(QLatin1String("The Wayland connection broke. "));
  return !reconnects;
}

bool IsNoFault(const QString& message) {
  // Outside a login session Qt takes a runtime folder of its own, /tmp/runtime-USER, and says
  // so at every start; nothing the program does needs more.
  return message.startsWith(
      QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to"));
}

namespace {

// After the start: Qt's messages go on as Qt would print them, but for its word on a broken X
// connection, which blames the server whatever broke it, and a line that reports no fault.
void PassOn(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (const QByteArray why = ExplainBrokenConnection(text); !why.isEmpty()) {
    const QMessageLogContext plain(context.file, context.line, context.function, "default");
    next_handler(QtCriticalMsg, plain, QString::fromUtf8("sketchpad: " + why));
    return;
  }
  if (IsNoFault(text)) return;
  next_handler(type, context, text);
  if (!qt_versions::kEndsWithStatus1OnBrokenWayland && EndsOnBrokenWayland(text)) {
    // Qt ends the program right after this line, with another status than 1.
    std::fflush(nullptr);
    std::_Exit(1);
  }
}

void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  std::lock_guard lock(held_mutex);
  // Qt ends the program right after this line, from its own event thread, and what was held
  // back would never be shown.
  if (EndsOnBrokenWayland(text)) {
    const QByteArray line = ExplainBrokenWaylandStart(text, qgetenv("WAYLAND_DISPLAY"));
    std::fprintf(stderr, "sketchpad: %s\n", line.constData());
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (type != QtFatalMsg) {
    held.append({type, context.category, context.file, context.function, context.line, text});
    return;
  }
  QStringList messages;
  for (const HeldMessage& m : held) messages.append(m.text);
  messages.append(text);
  const QByteArray line =
      ExplainFailedStart(messages, qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"));
  std::fprintf(stderr, "sketchpad: %s\n", line.constData());
  std::fflush(stderr);
  // Not abort(): a display that is not there is not a crash.
  std::_Exit(1);
}

}  // namespace

QByteArray ExplainBrokenWaylandStart(const QString& message, const QByteArray& wayland_display) {
  const QByteArray display =
      "the Wayland display \"" + (wayland_display.isEmpty() ? "wayland-0" : wayland_display) + "\"";
  // Qt says "broke" where the other end closed the connection (EPIPE, ECONNRESET), and gives
  // the error otherwise.
  static const QRegularExpression fatal("^The Wayland connection experienced a fatal error: (.*)$");
  if (const auto m = fatal.match(message); m.hasMatch()) {
    return "cannot open a window: the connection to " + display +
           " failed while the program started: " + m.captured(1).toUtf8();
  }
  return "cannot open a window: " + display + " closed the connection while the program started";
}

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
  const QByteArray why = error > 0 && error < int(std::size(kWhy)) ? kWhy[error] : "it broke";
  return "the connection to the X server broke: " + why + code;
}

StartUpMessages::StartUpMessages() {
  std::lock_guard lock(held_mutex);
  next_handler = qInstallMessageHandler(Hold);
  holding = true;
}

StartUpMessages::~StartUpMessages() {
  Connected();
  std::lock_guard lock(held_mutex);
  qInstallMessageHandler(next_handler);
}

void StartUpMessages::Connected() {
  std::lock_guard lock(held_mutex);
  if (!holding) return;
  holding = false;
  qInstallMessageHandler(PassOn);
  for (const HeldMessage& m : held) {
    const QMessageLogContext context(m.file.constData(), m.line, m.function.constData(),
                                     m.category.constData());
    PassOn(m.type, context, m.text);
  }
  held.clear();
}

int StartUpMessages::Refuse(const QByteArray& why) {
  {
    std::lock_guard lock(held_mutex);
    held.clear();
  }
  std::fprintf(stderr, "sketchpad: %s\n", why.constData());
  std::fflush(stderr);
  return 1;
}
