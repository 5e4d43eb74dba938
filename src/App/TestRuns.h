#pragma once

#include <QStringList>

#include <functional>

// The built-in self-test and the guided permission test as the shell starts them.
namespace SelfTest {

// The switches that ask for a self-test run.
const QStringList& switches();
// True when the process's argument list holds one of the switches exactly; read at every call.
bool isRequested();
bool isRequested(const QStringList& arguments);

} // namespace SelfTest

namespace GuideTest {
inline const QString switchName = QStringLiteral("--guide-test");
bool isRequested(const QStringList& arguments);
bool isRequested();
} // namespace GuideTest

// One scripted run of the program against itself; reports the number of failed checks once done.
class TestRun {
public:
    virtual ~TestRun() = default;
    // Starts the run; `done` is called on the main thread with the number of failed checks.
    virtual void run(std::function<void(int failures)> done) = 0;
};
