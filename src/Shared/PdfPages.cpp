#include "Shared/PdfPages.h"

#include "Base/LoadableModule.h"

std::unique_ptr<PdfPages> PdfPages::open(const QString& path)
{
    static const Opener opener = LoadableModule::entry<Opener>(moduleFileName, openerSymbol, QStringLiteral("PDF 模块"));
    if (!opener) return nullptr;
    return std::unique_ptr<PdfPages>(opener(path));
}
