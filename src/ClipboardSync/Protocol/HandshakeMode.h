#pragma once

#include <QString>

#include <optional>

// What a connection is for, named in its "hello".
enum class HandshakeMode { sync, file, pair };

inline QString handshakeModeText(HandshakeMode mode)
{
    switch (mode) {
    case HandshakeMode::sync: return QStringLiteral("sync");
    case HandshakeMode::file: return QStringLiteral("file");
    case HandshakeMode::pair: break;
    }
    return QStringLiteral("pair");
}

// Exactly "sync", "file" or "pair".
inline std::optional<HandshakeMode> handshakeModeFromText(const QString& text)
{
    for (HandshakeMode mode : {HandshakeMode::sync, HandshakeMode::file, HandshakeMode::pair})
        if (handshakeModeText(mode) == text) return mode;
    return std::nullopt;
}
