#pragma once

#include "Platform/PrivateFunctions.h"

#include <QString>

#include <optional>

// The size of the mouse cursor: live, through the window server's private cursor-scale calls, and
// stored, in the accessibility preference that System Settings uses (which needs Full Disk
// Access). One per host; main thread only.
class CursorSizeController {
public:
    CursorSizeController();

    static CursorSizeController& shared();
    // "com.apple.universalaccess" and "mouseDriverCursorSize".
    static const QString& domain();
    static const QString& key();

    // Applies the scale (clamped to 1 … 4; not a number gives 1) to the live cursor; unless forced,
    // nothing when the live scale is within 0.01 of it. A failure is logged once per run.
    void set(double scale, bool force);
    // Stores the scale in the preference; on success also applies it live. False (logged unless the
    // last write was refused too) when the system refused it.
    bool setSystemScale(double scale);
    // The stored size, 1 … 4 (1 when none or not a number).
    static double systemScale();
    // Whether the platform has a lasting pointer size the program may store (else the size holds
    // only while the program runs).
    static bool systemScaleStorable();

    std::optional<PrivateFunctions::CGSMainConnectionID> connection;
    std::optional<PrivateFunctions::CGSGetCursorScale> getScale;
    std::optional<PrivateFunctions::CGSSetCursorScale> setScale;
    bool loggedFailure = false;
    bool writeDenied = false;
};
