#pragma once

#include "Platform/LoginItem.h"

#include <functional>

// The login item as an XDG autostart entry: <config folder>/autostart/<identifier>.desktop, which
// the session runs at login. Only that one file is ever written or removed.
class LinuxLoginItem final : public LoginItem {
public:
    struct Options {
        // The configuration folder ($XDG_CONFIG_HOME, default ~/.config), read at each call.
        std::function<QString()> configFolder;
        QString identifier;
        // The executable inside the bundle the program runs from; empty when it runs from no bundle.
        std::function<QString()> bundleExecutable;
    };

    explicit LinuxLoginItem(Options options);

    // The defaults of this process: $XDG_CONFIG_HOME, the bundle identifier, the running executable
    // when it sits in <name>.app/Contents/MacOS beside Contents/Info.plist.
    static Options defaultOptions();

    Status status() const override;
    std::optional<Error> registerItem() override;
    std::optional<Error> unregisterItem() override;

    QString entryPath() const;

    // The Exec value for running `program` with no arguments, quoted and escaped by the Desktop
    // Entry rules; absent when the path holds a control character (it cannot be written safely).
    static std::optional<QString> execValue(const QString& program);

private:
    Options m_options;
};
