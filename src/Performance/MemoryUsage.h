#pragma once

#include <QString>

#include <optional>

// Memory in use and installed memory, in bytes.
struct MemoryUsage {
    MemoryUsage() = default;
    MemoryUsage(double used, double total) : used(used), total(total) { }

    double used = 0;
    double total = 0;
    // The kernel's own categories beside the amount in use, where it reports them (Linux).
    struct Categories {
        double cached = 0;
        double buffers = 0;
        double swapUsed = 0;
        double swapTotal = 0;
        bool operator==(const Categories&) const = default;
    };
    std::optional<Categories> categories;

    // used ÷ total × 100, or 0 when nothing is installed.
    double share() const { return total > 0 ? used / total * 100 : 0; }
    // "used / total", each as a memory amount; callable from any thread.
    QString description() const;
    // One memory amount as description() writes it.
    static QString amount(double bytes);

    bool operator==(const MemoryUsage&) const = default;
};
