#pragma once

#include "XServer.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// What the benchmarks that start whole programs share: an X server whose system tray is the
// benchmark, a user's home of the benchmark's own, and readings of a process from /proc.
namespace ProgramRig {

using SteadyClock = std::chrono::steady_clock;

// The system tray of the benchmark's X server: owns the tray selection, notes when a client asks
// to be docked and embeds the client's icon as a tray panel does (XEmbed), so that the icon is
// shown and painted as on a desktop: a strip of 24-pixel slots in the screen's top-left corner.
class TrayManager {
public:
    explicit TrayManager(const QString& display);
    ~TrayManager();
    TrayManager(const TrayManager&) = delete;
    TrayManager& operator=(const TrayManager&) = delete;

    bool usable() const;
    // Forgets the requests that came so far.
    void drain();
    // Waits for a dock request until `deadline` and embeds the icon; whether one came.
    bool waitForDock(SteadyClock::time_point deadline);

private:
    static constexpr uint16_t slot = 24;  // pixels, a panel's height
    static constexpr int slots = 8;

    xcb_atom_t atom(const char* name);
    void embed(xcb_window_t icon);

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_opcode = 0;
    xcb_atom_t m_xembed = 0;
    int m_docked = 0;
};

struct Rig {
    std::unique_ptr<XServer> server;
    std::unique_ptr<TrayManager> tray;
};

// The process-wide rig (made on first use, with a Qt application object); none when no X server
// of its own could start.
Rig* rig();

// A user's home of its own and a program's environment for it: the X server's display, the XEmbed
// tray (no session bus), the XDG folders inside the home, and a runtime folder on a memory file
// system (/dev/shm) where the machine has one, as a desktop session's /run/user/<uid> is: a lock
// written there costs no disk flush.
struct Home {
    QTemporaryDir folder;
    QTemporaryDir runtime{runtimeTemplate()};
    QString path() const { return folder.path(); }
    static QString runtimeTemplate();
    QProcessEnvironment environment(const QString& display) const;
};

// A number of the process's /proc status (kB for sizes), summed over its threads when `threads`.
double procStatus(qint64 pid, const char* field, bool threads);
// Each thread's name and voluntary and involuntary context switches so far, by thread id.
struct ThreadReading {
    QString name;
    double switches = 0;
};
using ThreadReadings = std::map<int, ThreadReading>;
ThreadReadings readThreads(qint64 pid);

// The wakeups between two readings of one process, counted as a user's tools count them: each
// thread's switches matched by thread id; a thread that came in between counts with all of its
// switches, one that ended counts one (the wake-up that ended it; the rest went with it). A sum over
// the threads alive at each reading would lose every switch of a thread that ended in between.
struct Wakeups {
    double total = 0;
    std::map<QString, double> byName;  // which threads made them ("… (ended)" for those that ended)
};
Wakeups wakeupsBetween(const ThreadReadings& before, const ThreadReadings& after);
// Each thread now: its name, processor time so far (ns, from the scheduler's statistics) and minor
// page faults, in the order of thread ids (the order the threads came in).
struct ThreadUse {
    int tid = 0;
    QString name;
    double cpuMs = 0;
    double minorFaults = 0;
};
std::vector<ThreadUse> threadUse(qint64 pid);
// User and system processor time of the process so far, in seconds.
double cpuSeconds(qint64 pid);

inline double seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

// Waits for `line` in what the program has written so far; the time it was seen.
std::optional<SteadyClock::time_point> waitForLine(QProcess& program, QByteArray& output, const QByteArray& line,
                                                   SteadyClock::time_point deadline);

// The cores the benchmarks pin the programs to: TOVRANE_BENCH_CORES, "2,3" when unset.
QString cores();
// The machine's load averages, as /proc/loadavg gives them.
QString loadAverage();
// The program of the build's bundle.
QString ourProgram();
// The process and all its descendants.
std::vector<qint64> processTree(qint64 pid);
// Ends the program and waits until all its processes are gone, so that the next start does not
// share the cores with the end of this one.
void stop(QProcess& process);
// Switches the performance read-out off in the configuration of a home, as the settings window
// stores it: the configuration document under "config.v1" in the user defaults file.
bool switchReadoutOff(const Home& home);

}  // namespace ProgramRig
