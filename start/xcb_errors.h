#pragma once

#include <QByteArray>
#include <QString>

// What Qt's "The X11 connection broke (error N)" means, in a line; empty for other messages.
QByteArray ExplainBrokenConnection(const QString& message);
