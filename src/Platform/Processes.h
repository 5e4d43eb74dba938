#pragma once

#include <QString>
#include <QStringList>

// Starting other programs.
class Processes {
public:
    virtual ~Processes();

    // Starts `program` with `arguments` as a detached child, with no shell in between; whether it
    // started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
};
