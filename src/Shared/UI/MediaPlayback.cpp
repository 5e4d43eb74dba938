#include "Shared/UI/MediaPlayback.h"

#include "Base/LoadableModule.h"
#include "Base/Log.h"

std::unique_ptr<MediaPlayback> MediaPlayback::open(const QUrl& source, bool video, QWidget* parent)
{
    static const Opener opener = [] {
        QString error;
        const std::optional<void*> entry = LoadableModule::symbol(moduleFileName, openerSymbol, &error);
        if (!entry) {
            Log::app().error(QStringLiteral("媒体播放模块无法加载：%1").arg(error));
            return Opener(nullptr);
        }
        return reinterpret_cast<Opener>(*entry);
    }();
    if (!opener) return nullptr;
    return std::unique_ptr<MediaPlayback>(opener(source, video, parent));
}
