#pragma once

#include <QByteArray>
#include <QStringList>

#include <functional>

#include "start/x_server_probe.h"

// Why the window cannot open, in a line, from the messages Qt gave while its platform failed to
// start, the DISPLAY and WAYLAND_DISPLAY it had (empty when not set), and whether an X server
// answers at the display it tried, and how.
QByteArray ExplainFailedStart(
    const QStringList& messages, const QByteArray& x_display, const QByteArray& wayland_display,
    const std::function<XServerAnswer(const QByteArray&)>& ask_x_server = AskXServer);
