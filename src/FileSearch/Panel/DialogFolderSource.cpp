#include "FileSearch/Panel/DialogFolderSource.h"

#include "Shared/DesktopWords.h"
#include "Shared/Localization.h"

QString DialogFolderSource::title() const
{
    switch (m_case) {
    case finder: return DesktopWords::desktopText(L("访达当前目录"));
    case pinned: return L("常用项目夹");
    case recent: return L("最近前往");
    }
    return {};
}
