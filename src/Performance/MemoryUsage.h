#pragma once

#include <QString>

// Memory in use and installed memory, in bytes.
struct MemoryUsage {
    double used = 0;
    double total = 0;

    // used ÷ total × 100, or 0 when nothing is installed.
    double share() const { return total > 0 ? used / total * 100 : 0; }
    // "used / total", each as a memory amount; callable from any thread.
    QString description() const;

    bool operator==(const MemoryUsage&) const = default;
};
