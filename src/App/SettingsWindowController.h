#pragma once

#include <QString>

// The settings window. Its window carries windowID as its object name, by which the permission
// guide finds it when it finishes.
class SettingsWindowController {
public:
    static inline const QString windowID = QStringLiteral("TovraneSettings");
};
