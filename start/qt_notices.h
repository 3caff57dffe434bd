#pragma once

#include <QString>
#include <QtGlobal>

// Whether a message of Qt's only says how Qt went on in the usual way, and reports no fault.
bool IsNoFault(const QString& message);

// Whether Qt may end the program right after a message of `type`: QT_FATAL_WARNINGS (or, for
// critical ones, QT_FATAL_CRITICALS) asks it to, at the warning it counts down to. Such a
// message is neither held back nor left out.
bool MayEndTheProgram(QtMsgType type);
