#pragma once

#include <QString>

#include <cstddef>
#include <functional>

// The three buttons of a result row, and the key under which each button's frame on screen is
// recorded (for the self-test, which clicks them).
class FileRowButton {
public:
    // `delete_` is the delete button (the name is a keyword).
    enum Case { reveal, copy, delete_ };

    constexpr FileRowButton(Case c) : m_case(c) { }
    Case value() const { return m_case; }
    bool operator==(const FileRowButton&) const = default;

    // One button of the row of the result at `path`.
    struct Slot;

private:
    Case m_case;
};

struct FileRowButton::Slot {
    QString path;
    FileRowButton button;
    bool operator==(const Slot&) const = default;
};

template <>
struct std::hash<FileRowButton> {
    std::size_t operator()(FileRowButton button) const noexcept { return std::hash<int>()(int(button.value())); }
};

// The path's hash, then the button's, combined.
template <>
struct std::hash<FileRowButton::Slot> {
    std::size_t operator()(const FileRowButton::Slot& slot) const noexcept;
};
std::size_t qHash(const FileRowButton::Slot& slot, std::size_t seed = 0) noexcept;
