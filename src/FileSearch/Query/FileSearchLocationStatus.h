#pragma once

#include <QString>

// The state of one indexed location in the index, as the settings show it.
class FileSearchLocationStatus {
public:
    enum Case { indexing, ready, offline, unavailable };

    constexpr FileSearchLocationStatus(Case c = indexing) : m_case(c) { }
    Case value() const { return m_case; }
    bool operator==(const FileSearchLocationStatus&) const = default;

    // "正在收录", "已收录", "共享已离线", "无法读取文件夹", localised.
    QString title() const;

private:
    Case m_case;
};

inline std::size_t qHash(FileSearchLocationStatus status, std::size_t seed = 0) noexcept
{
    return seed ^ std::size_t(status.value());
}
