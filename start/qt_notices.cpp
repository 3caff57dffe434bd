#include "start/qt_notices.h"

#include <QByteArray>
#include <QRegularExpression>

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
  if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to"))) {
    return true;
  }
  // Without a UTF-8 locale (LANG unset, as in a clean environment) Qt 6.8 switches the
  // program's character type to one and says so at every start; the program reads no text.
  // Where Qt found no UTF-8 locale to switch to, its line says so instead, and is passed on.
  static const QRegularExpression switched_locale(
      "^Detected locale \"[^\"]*\" with character encoding \"[^\"]*\", which is not UTF-8\\.\n"
      "Qt depends on a UTF-8 locale, and has switched to \"[^\"]*\" instead\\.\n");
  return switched_locale.match(message).hasMatch();
}

bool MayEndTheProgram(QtMsgType type) {
  if (type == QtFatalMsg) return true;
  if (type == QtCriticalMsg && AskedFor("QT_FATAL_CRITICALS")) return true;
  return (type == QtWarningMsg || type == QtCriticalMsg) && AskedFor("QT_FATAL_WARNINGS");
}
