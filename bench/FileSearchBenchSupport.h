#pragma once

// What the file search benchmarks share: the application object and running a peer program.

#include <QCoreApplication>

#include <string>
#include <vector>

namespace fileSearchBench {

// The process's application object: a widget application on the offscreen platform (text is drawn
// into the content benchmark's PDF files), made on first use unless one exists.
QCoreApplication& application();

// Runs a process to its end with its output discarded (or collected into `output`), and its
// standard error too when `quiet`; the wall time in milliseconds, or -1 when it could not start
// or exited with a status above 1.
double runProcess(const std::vector<std::string>& args, std::string* output = nullptr, bool quiet = false);

}  // namespace fileSearchBench
