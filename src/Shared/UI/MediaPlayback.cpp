#include "Shared/UI/MediaPlayback.h"

#include "Base/LoadableModule.h"

std::unique_ptr<MediaPlayback> MediaPlayback::open(const QUrl& source, bool video, QWidget* parent)
{
    static const Opener opener = LoadableModule::entry<Opener>(moduleFileName, openerSymbol, QStringLiteral("媒体播放模块"));
    if (!opener) return nullptr;
    return std::unique_ptr<MediaPlayback>(opener(source, video, parent));
}
