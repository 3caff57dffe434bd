#pragma once

#include <QString>

// Whether a message of Qt's only says how Qt went on in the usual way, and reports no fault.
bool IsNoFault(const QString& message);
