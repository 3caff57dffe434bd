#pragma once

#include <QByteArray>

// The program's own lines on standard error, each "sketchpad: " and one line.
void Say(const QByteArray& line);

// The line that says why the window cannot open; returns the status to end with, 1.
int SayCannotOpen(const QByteArray& why);
