#include "start/qt_notices.h"

bool IsNoFault(const QString& message) {
  // Outside a login session Qt takes a runtime folder of its own, /tmp/runtime-USER, and says
  // so at every start; nothing the program does needs more.
  return message.startsWith(
      QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to"));
}
