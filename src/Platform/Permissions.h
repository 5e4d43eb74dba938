#pragma once

#include <QString>

#include <compare>
#include <optional>

// The version of the running operating system, compared part by part.
struct OperatingSystemVersion {
    int majorVersion = 0;
    int minorVersion = 0;
    int patchVersion = 0;
    auto operator<=>(const OperatingSystemVersion&) const = default;
    bool isAtLeast(int major, int minor = 0, int patch = 0) const { return *this >= OperatingSystemVersion{major, minor, patch}; }
};

// The privacy permissions the system guards, and the system version they depend on.
class SystemPermissions {
public:
    // The installed host's, as Host::current().permissions() is, for code that uses this facility only.
    static SystemPermissions& current();

    // Raw values of the general pasteboard's access behaviour.
    static constexpr int pasteboardDefault = 0;
    static constexpr int pasteboardAsk = 1;
    static constexpr int pasteboardAlwaysAllow = 2;
    static constexpr int pasteboardAlwaysDeny = 3;

    virtual ~SystemPermissions();

    // Whether the program may read and drive other applications (Accessibility); with `prompt`
    // the system asks the user to grant it when it is not granted.
    virtual bool isProcessTrusted(bool prompt = false) = 0;
    // Whether the program may see key events (Input Monitoring), and the request for it.
    virtual bool preflightListenEventAccess() const = 0;
    virtual bool requestListenEventAccess() = 0;
    // The system's own access preflight for a privacy service: 0 when granted, another value when
    // not; absent when the system offers no such preflight (it is looked up once).
    virtual std::optional<int> accessPreflight(const QString& service) const = 0;
    // Whether the program may capture the screen: granted where the system has no such preflight.
    bool preflightScreenCaptureAccess() const;
    // The user's home folder, under which the privacy database lives.
    virtual QString homeDirectory() const = 0;
    // The general pasteboard's access behaviour (one of the raw values above, or another value).
    virtual int pasteboardAccessBehavior() const = 0;
    virtual OperatingSystemVersion operatingSystemVersion() const = 0;
    // Whether the user can grant or withdraw permissions while the program runs. Where the system
    // guards none of them (Linux) they never change, and nothing needs to look for a change.
    virtual bool userCanChange() const { return true; }
};
