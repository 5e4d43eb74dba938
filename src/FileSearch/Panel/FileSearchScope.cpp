#include "FileSearch/Panel/FileSearchScope.h"

#include "Shared/Localization.h"

#include <optional>

std::optional<FileSearchScope> FileSearchScope::fromRawValue(int raw)
{
    for (Case c : allCases)
        if (int(c) == raw) return FileSearchScope(c);
    return std::nullopt;
}

QString FileSearchScope::title() const
{
    switch (m_case) {
    case all: return L("全部");
    case files: return L("文件与功能");
    case contents: return L("内容");
    case system: return L("系统");
    }
    return {};
}

QString FileSearchScope::title(bool inFolder) const
{
    if (m_case == files && inFolder) return L("文件");
    return title();
}
