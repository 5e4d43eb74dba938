#include "FileSearch/Query/FileSearchLocationStatus.h"

#include "Shared/Localization.h"

QString FileSearchLocationStatus::title() const
{
    switch (m_case) {
    case indexing: return L("正在收录");
    case ready: return L("已收录");
    case offline: return L("共享已离线");
    case unavailable: return L("无法读取文件夹");
    }
    return {};
}
