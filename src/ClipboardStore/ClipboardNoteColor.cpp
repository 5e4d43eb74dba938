#include "ClipboardStore/ClipboardNoteColor.h"

#include "Shared/Localization.h"

QString ClipboardNoteColor::rawValue() const
{
    switch (m_case) {
    case red: return QStringLiteral("red");
    case orange: return QStringLiteral("orange");
    case yellow: return QStringLiteral("yellow");
    case green: return QStringLiteral("green");
    case blue: return QStringLiteral("blue");
    case purple: return QStringLiteral("purple");
    case gray: break;
    }
    return QStringLiteral("gray");
}

QString ClipboardNoteColor::title() const
{
    switch (m_case) {
    case red: return L("红色");
    case orange: return L("橙色");
    case yellow: return L("黄色");
    case green: return L("绿色");
    case blue: return L("蓝色");
    case purple: return L("紫色");
    case gray: break;
    }
    return L("灰色");
}

std::optional<ClipboardNoteColor> ClipboardNoteColor::fromRawValue(const QString& raw)
{
    for (Case c : allCases)
        if (ClipboardNoteColor(c).rawValue() == raw) return ClipboardNoteColor(c);
    return std::nullopt;
}
