#pragma once

#include <QByteArray>

// Why the system's limits leave too little to start with (the files that may be open, the
// address space), or an empty line. Qt and GLib would crash or abort on them, as they run out,
// before any message of theirs could be explained.
QByteArray ExplainLowLimits();

// Why no thread can start, or an empty line. Qt starts threads of its own as the window is
// shown (its D-Bus connection, for the accessibility bridge) and waits on them: where none can
// start, it would wait for ever.
QByteArray ExplainNoThread();
