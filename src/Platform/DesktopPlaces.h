#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// The desktop's own places and programs as the user knows them: the program that shows files and
// folders, the system monitor, whether the system keeps privacy settings in which the user allows
// the program to use protected facilities, and how long a display mode that the program switches
// to lasts. The simulated desktop answers as a Mac does (the Finder, Activity Monitor, System
// Settings → Privacy & Security, modes kept for good); the Linux host with what the running
// desktop has. The program's texts are phrased from these answers (Shared/DesktopWords), so that
// no other code names a platform's place itself. Any thread.
class DesktopPlaces {
public:
    // The installed host's, as Host::current().desktopPlaces() is, for code that uses this facility only.
    static DesktopPlaces& current();

    virtual ~DesktopPlaces();

    // Whose places these are: the Mac's own, which the program's texts name as they are written,
    // or a Linux desktop's (freedesktop), named by its desktop entries.
    enum class Kind { mac, freedesktop };
    virtual Kind kind() const = 0;

    // The name of the program that shows files and folders, in `locale` where it has one; empty
    // when the desktop has none.
    virtual QString fileManagerName(const QLocale& locale) const = 0;
    // The name of the system monitor (the program that lists the running processes and their load),
    // in `locale` where it has one; none when none is installed. The workspace opens it at the Mac
    // utility's address (/System/Applications/Utilities/Activity Monitor.app).
    virtual std::optional<QString> systemMonitorName(const QLocale& locale) const = 0;
    // Whether the system's settings hold the switches that allow the program the protected
    // facilities (accessibility, input monitoring, files and folders, screen recording).
    virtual bool hasPrivacySettings() const = 0;

    // How long a display mode that the program switches to lasts: for good (also after the program
    // quits and after the next login), or for the login session (the desktop's own settings come
    // back at the next login; nothing of the program's puts the mode back at its start).
    enum class ModeLifetime { permanently, session };
    virtual ModeLifetime displayModeLifetime() const = 0;
};
