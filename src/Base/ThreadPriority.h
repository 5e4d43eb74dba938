#pragma once

// The scheduling priority of background threads. On Linux each thread has its own nice value and
// I/O priority, and threads it starts inherit both.
namespace ThreadPriority {

enum class Level {
    utility,  // long work the user waits for indirectly (nice 5)
    background,  // work nobody waits for (nice 10)
};

// Lowers the calling thread's priority to `level`; a thread already lower stays where it is (a
// thread that is not privileged could not go back up anyway).
void lowerCurrentThread(Level level);

// Lowers the calling thread's I/O priority to the best-effort class at `level` (4 for utility, 7
// for background); a thread already lower stays where it is.
void lowerCurrentThreadIO(Level level);

// The calling thread's nice value.
int currentNice();

// The calling thread's best-effort I/O level (0 to 7; 4 when no class was set), or -1 when the
// thread is in another class.
int currentIOLevel();

}  // namespace ThreadPriority
