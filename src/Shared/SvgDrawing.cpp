#include "Shared/SvgDrawing.h"

#include "Base/LoadableModule.h"
#include "Base/Log.h"

std::unique_ptr<SvgDrawing> SvgDrawing::open(const QString& path)
{
    static const Opener opener = [] {
        QString error;
        const std::optional<void*> entry = LoadableModule::symbol(moduleFileName, openerSymbol, &error);
        if (!entry) {
            Log::app().error(QStringLiteral("SVG 模块无法加载：%1").arg(error));
            return Opener(nullptr);
        }
        return reinterpret_cast<Opener>(*entry);
    }();
    if (!opener) return nullptr;
    return std::unique_ptr<SvgDrawing>(opener(path));
}
