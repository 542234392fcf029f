#pragma once
// The program's application object, made the one way the program and its window tests share.

#include <QApplication>
#include <memory>

// Puts in force what must hold before the application object exists: every GL context in one
// share group (the views share the unit shapes and the 3D font, which are built once per
// process, so a view moved into a window of its own, such as a floated dock, still owns what it
// draws with). Then makes the application and keeps numbers in the C locale, which the
// application object would otherwise take from the user's settings. An event whose work runs
// out of memory ends with one console line, not with the program.
std::unique_ptr<QApplication> createApplication(int& argc, char** argv);
