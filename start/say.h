#pragma once

#include <QByteArray>

#include <initializer_list>
#include <string_view>

// The program's own lines on standard error, each "sketchpad: " and one line.
void Say(const QByteArray& line);

// The line that says why the window cannot open; returns the status to end with, 1.
int SayCannotOpen(const QByteArray& why);

// The same line, its parts written with one writev(2), without stdio or Qt: for where there is
// too little stack for either.
int SayCannotOpenBare(std::initializer_list<std::string_view> why);
