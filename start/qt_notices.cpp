#include "start/qt_notices.h"

#include <QByteArray>

namespace {

// Read as Qt reads it: unset or empty is off, a number is the warning counted down to (0 off),
// and anything else is on.
bool AskedFor(const char* variable) {
  const QByteArray value = qgetenv(variable);
  if (value.isEmpty()) return false;
  bool number = false;
  const int count = value.toInt(&number, 0);
  return !number || count != 0;
}

}  // namespace

bool IsNoFault(const QString& message) {
  // Outside a login session Qt takes a runtime folder of its own, /tmp/runtime-USER, and says
  // so at every start; nothing the program does needs more.
  return message.startsWith(
      QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to"));
}

bool MayEndTheProgram(QtMsgType type) {
  if (type == QtFatalMsg) return true;
  if (type == QtCriticalMsg && AskedFor("QT_FATAL_CRITICALS")) return true;
  return (type == QtWarningMsg || type == QtCriticalMsg) && AskedFor("QT_FATAL_WARNINGS");
}
