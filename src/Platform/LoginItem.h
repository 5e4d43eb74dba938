#pragma once

#include <QString>

#include <optional>

// The program's main-application login item: whether the session starts the program at login.
class LoginItem {
public:
    // The installed host's, as Host::current().loginItem() is, for code that uses this facility only.
    static LoginItem& current();

    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    // Why registering or unregistering failed.
    enum class Error {
        notInBundle,  // the program does not run from its bundle: there is no stable path to start
        unsafePath,  // the executable's path holds a line break or another control character
        writeFailed,  // the entry could not be written
        removeFailed,  // the entry could not be removed
        refused,  // the system refused the request
    };
    // A sentence for a log line.
    static QString description(Error error);

    virtual ~LoginItem();

    virtual Status status() const = 0;
    // Registers or unregisters the item; absent on success. (`register` is a reserved word.)
    virtual std::optional<Error> registerItem() = 0;
    virtual std::optional<Error> unregisterItem() = 0;
};
