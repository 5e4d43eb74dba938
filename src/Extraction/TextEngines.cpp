#include "Extraction/TextEngines.h"

#include "Base/LoadableModule.h"
#include "Base/Log.h"

#include <utility>

TextEngines* TextEngines::shared(QString* error)
{
    static const std::pair<TextEngines*, QString> loaded = []() -> std::pair<TextEngines*, QString> {
        QString failure;
        const std::optional<void*> entry = LoadableModule::symbol(moduleFileName, entrySymbol, &failure);
        if (!entry) {
            Log::app().error(QStringLiteral("文字识别模块无法加载：%1").arg(failure));
            return {nullptr, failure};
        }
        return {reinterpret_cast<Entry>(*entry)(), QString()};
    }();
    if (!loaded.first && error) *error = loaded.second;
    return loaded.first;
}
