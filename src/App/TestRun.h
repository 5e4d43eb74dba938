#pragma once

#include <functional>

// One scripted run of the program against itself; reports the number of failed checks once done.
class TestRun {
public:
    virtual ~TestRun() = default;
    // Starts the run; `done` is called on the main thread with the number of failed checks.
    virtual void run(std::function<void(int failures)> done) = 0;
};
