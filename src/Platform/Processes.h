#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Starting other programs.
class Processes {
public:
    // The installed host's, as Host::current().processes() is, for code that uses this facility only.
    static Processes& current();

    virtual ~Processes();

    // Starts `program` with `arguments` as a detached child, with no shell in between; whether it
    // started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;

    // What a program run to its end gave back.
    struct Finished {
        int exitCode = 0;
        QByteArray output;  // standard output, at most outputLimit bytes
        bool operator==(const Finished&) const = default;
    };
    static constexpr qsizetype outputLimit = 64 * 1024;
    // Runs `program` with `arguments` (no shell in between) and waits for it at most `timeout`;
    // absent when it could not start, crashed or did not end in time (it is then killed).
    virtual std::optional<Finished>
    run(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout) = 0;
};
