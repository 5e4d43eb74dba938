#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <functional>

// Where a folder suggested for another application's open or save dialog comes from.
class DialogFolderSource {
public:
    enum Case {
        finder,  // the folder of the front file manager window
        pinned,  // a pinned project folder
        recent,  // a folder recently visited from a dialog
    };

    constexpr DialogFolderSource(Case c) : m_case(c) { }
    static constexpr std::array<Case, 3> allCases{finder, pinned, recent};

    Case value() const { return m_case; }
    bool operator==(const DialogFolderSource&) const = default;

    // The localised caption.
    QString title() const;

private:
    Case m_case;
};

template <>
struct std::hash<DialogFolderSource> {
    std::size_t operator()(DialogFolderSource source) const noexcept { return std::hash<int>()(int(source.value())); }
};
