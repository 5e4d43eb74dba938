#pragma once

// The process entry: decides the mode from the arguments, carries out the steps left from the
// former product name, keeps one instance per user, then runs the application and its delegate.
// Returns the process's exit status.
namespace TovraneMain {

int main(int argc, char** argv);

}  // namespace TovraneMain
