#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The operating system of a sharing device. Its text is its form in JSON and in every other text
// field of the sharing protocol.
class SyncPlatform {
public:
    // One byte: a history holds one per item.
    enum Case : std::uint8_t { macos, windows, other };

    constexpr SyncPlatform(Case c = other) : m_case(c) { }
    static constexpr std::array<Case, 3> allCases{macos, windows, other};

    Case value() const { return m_case; }
    bool operator==(const SyncPlatform&) const = default;

    QString rawValue() const;
    // Exact, case-sensitive: "Windows" gives nothing.
    static std::optional<SyncPlatform> fromRawValue(const QString& raw);
    // The lenient reading of a text field: letter case ignored, anything unknown is `other`.
    static SyncPlatform fromLenientText(const QString& text);

private:
    Case m_case;
};
