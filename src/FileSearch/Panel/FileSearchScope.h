#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

// The search scope of the panel: everything, files and features, file contents, or the system's
// settings. Which sources a scope searches is the model's business; the scope is never stored.
class FileSearchScope {
public:
    enum Case { all = 0, files = 1, contents = 2, system = 3 };

    constexpr FileSearchScope(Case c = all) : m_case(c) { }
    static constexpr std::array<Case, 4> allCases{all, files, contents, system};

    Case value() const { return m_case; }
    bool operator==(const FileSearchScope&) const = default;

    int rawValue() const { return int(m_case); }
    int id() const { return rawValue(); }
    // Absent for anything outside 0–3.
    static std::optional<FileSearchScope> fromRawValue(int raw);

    // The localised title.
    QString title() const;
    // The title where the files scope holds no system settings: "文件" for files, the plain title
    // for every other scope.
    QString title(bool inFolder) const;

private:
    Case m_case;
};

template <>
struct std::hash<FileSearchScope> {
    std::size_t operator()(FileSearchScope scope) const noexcept { return std::hash<int>()(scope.rawValue()); }
};
