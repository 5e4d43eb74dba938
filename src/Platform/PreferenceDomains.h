#pragma once

#include "Base/JsonFwd.h"

#include <QString>

#include <memory>
#include <optional>

class UserDefaults;

// The system's preference domains, as the program reaches them: one table of keys per domain
// ("com.apple.universalaccess", the global domain, …), values in the same JSON form as
// UserDefaults (Boolean, integer, real, text, list, dictionary, tagged data).
//
// A change the program makes is local until the domain is synchronised for the current user and
// any host, which stores it (or refuses to, keeping nothing); synchronising for the application
// drops a local change that was never stored, so the next read sees the stored value again.
// Safe to use from any thread.
class PreferenceDomains {
public:
    // The installed host's, as Host::current().preferences() is, for code that uses this facility only.
    static PreferenceDomains& current();

    // The domain that every application's standard defaults search after their own.
    static QString globalDomain() { return QStringLiteral(".GlobalPreferences"); }

    virtual ~PreferenceDomains() = default;

    // The value of a key as the program sees it: its local change, else the stored value.
    virtual std::optional<Json> value(const QString& domain, const QString& key) const = 0;
    // Sets (or with nothing removes) a key for the current user and any host, locally.
    virtual void setValue(const QString& domain, const QString& key, const std::optional<Json>& value) = 0;
    // Stores the domain's local changes for the current user and any host; true when stored.
    virtual bool synchronize(const QString& domain) = 0;
    // Synchronises for the application: local changes that were never stored are dropped.
    virtual void synchronizeForApplication(const QString& domain) = 0;
    // Whether the domain can be opened as a user-defaults suite.
    virtual bool canOpenSuite(const QString& domain) const = 0;
    // Whether the platform keeps the domain at all (a system setting it has no lasting counterpart
    // of cannot be stored, whatever the permissions).
    virtual bool canStore(const QString& domain) const
    {
        (void)domain;
        return true;
    }

    // The domain as a user-defaults suite (reads see local changes, writes are local until
    // synchronised); nothing when it cannot be opened.
    std::unique_ptr<UserDefaults> openSuite(const QString& domain);

    // The program's standard defaults: its own user defaults first, then the global domain.
    std::optional<Json> standardValue(const UserDefaults& own, const QString& key) const;
};
