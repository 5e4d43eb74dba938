#pragma once

// The scheduling priority of background threads. On Linux each thread has its own nice value,
// and threads it starts inherit it.
namespace ThreadPriority {

enum class Level {
    utility,     // long work the user waits for indirectly (nice 5)
    background,  // work nobody waits for (nice 10)
};

// Lowers the calling thread's priority to `level`; a thread already lower stays where it is (a
// thread that is not privileged could not go back up anyway).
void lowerCurrentThread(Level level);

// The calling thread's nice value.
int currentNice();

} // namespace ThreadPriority
