#pragma once

#include <QByteArray>
#include <QStringList>

#include <functional>

#include "start/x_server_probe.h"

// Why the window cannot open, in a line, from the messages Qt gave while its platform failed to
// start, the DISPLAY and WAYLAND_DISPLAY it had (empty when not set), and whether an X server
// listens at the display it tried.
QByteArray ExplainFailedStart(
    const QStringList& messages, const QByteArray& x_display, const QByteArray& wayland_display,
    const std::function<bool(const QByteArray&)>& x_server_listens = XServerListens);
