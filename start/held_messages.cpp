#include "start/held_messages.h"

#include <QByteArray>
#include <QList>
#include <QMessageLogContext>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "start/failed_start.h"
#include "start/qt_notices.h"
#include "start/say.h"
#include "start/wayland_messages.h"
#include "start/xcb_errors.h"
#include "window/qt_versions.h"

namespace {

struct HeldMessage {
  QtMsgType type;
  QByteArray category, file, function;
  int line;
  QString text;
};

// Qt calls the handler from any of its threads.
std::mutex held_mutex;
QtMessageHandler next_handler = nullptr;  // the one before the program's
bool holding = false;
QList<HeldMessage> held;

// Hands what was held back to `handler`, in order, and holds nothing more.
void PassHeldTo(QtMessageHandler handler) {
  for (const HeldMessage& m : held) {
    const QMessageLogContext context(m.file.constData(), m.line, m.function.constData(),
                                     m.category.constData());
    handler(m.type, context, m.text);
  }
  held.clear();
}

// After the start: Qt's messages go on as Qt would print them, but for its word on a broken X
// connection, which blames the server whatever broke it, and a line that reports no fault.
void PassOn(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (const QByteArray why = ExplainBrokenConnection(text); !why.isEmpty()) {
    const QMessageLogContext plain(context.file, context.line, context.function, "default");
    next_handler(QtCriticalMsg, plain, QString::fromUtf8("sketchpad: " + why));
    return;
  }
  if (IsNoFault(text) && !MayEndTheProgram(type)) return;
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
    SayCannotOpen(ExplainBrokenWaylandStart(text, qgetenv("WAYLAND_DISPLAY")));
    std::_Exit(1);
  }
  if (type != QtFatalMsg && MayEndTheProgram(type)) {
    // Qt may abort right after it, at the warning it was asked to: shown as Qt shows it, with
    // what was held before.
    PassHeldTo(next_handler);
    next_handler(type, context, text);
    return;
  }
  if (type != QtFatalMsg) {
    held.append({type, context.category, context.file, context.function, context.line, text});
    return;
  }
  // Debug and info lines report no failure.
  QStringList messages;
  for (const HeldMessage& m : held) {
    if (m.type != QtDebugMsg && m.type != QtInfoMsg) messages.append(m.text);
  }
  messages.append(text);
  SayCannotOpen(ExplainFailedStart(messages, qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY")));
  // Not abort(): a display that is not there is not a crash.
  std::_Exit(1);
}

}  // namespace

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
  PassHeldTo(PassOn);
}

int StartUpMessages::Discard(int status) {
  std::lock_guard lock(held_mutex);
  held.clear();
  return status;
}

int StartUpMessages::Refuse(const QByteArray& why) { return Discard(SayCannotOpen(why)); }
