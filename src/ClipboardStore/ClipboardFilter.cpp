#include "ClipboardStore/ClipboardFilter.h"

#include "ClipboardStore/ClipboardItem.h"
#include "Shared/Localization.h"

QString ClipboardFilter::rawValue() const
{
    switch (m_case) {
    case all: return QStringLiteral("all");
    case text: return QStringLiteral("text");
    case links: return QStringLiteral("links");
    case images: return QStringLiteral("images");
    case files: return QStringLiteral("files");
    case pinned: break;
    }
    return QStringLiteral("pinned");
}

std::optional<ClipboardFilter> ClipboardFilter::fromRawValue(const QString& raw)
{
    for (Case c : allCases)
        if (ClipboardFilter(c).rawValue() == raw) return ClipboardFilter(c);
    return std::nullopt;
}

QString ClipboardFilter::title() const
{
    switch (m_case) {
    case all: return L("全部");
    case text: return L("文字");
    case links: return L("链接");
    case images: return L("图片");
    case files: return L("文件");
    case pinned: break;
    }
    return L("已固定");
}

bool ClipboardFilter::admits(const ClipboardItem& item) const
{
    using Kind = ClipboardItem::Kind;
    switch (m_case) {
    case all: return true;
    case text: return item.kind == Kind::text && !item.isWebLink();
    case links: return item.isWebLink();
    case images: return item.kind == Kind::image || item.isImageFilesOnly();
    case files: return item.kind == Kind::files;
    case pinned: break;
    }
    return item.pinned;
}
