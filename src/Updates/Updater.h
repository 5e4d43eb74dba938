#pragma once

#include <QUrl>

#include <optional>

// The program's updater.
class Updater {
public:
    // Whether a redirect from `from` (the address of the hop being redirected, none when unknown)
    // to `to` may be followed: the target must be a web address, and from https only to https.
    static bool allowedRedirect(const std::optional<QUrl>& from, const std::optional<QUrl>& to);
};
