#include "Shared/SvgDrawing.h"

#include "Base/LoadableModule.h"

std::unique_ptr<SvgDrawing> SvgDrawing::open(const QString& path)
{
    static const Opener opener = LoadableModule::entry<Opener>(moduleFileName, openerSymbol, QStringLiteral("SVG 模块"));
    if (!opener) return nullptr;
    return std::unique_ptr<SvgDrawing>(opener(path));
}
