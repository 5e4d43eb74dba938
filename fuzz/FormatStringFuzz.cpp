// Translations' format strings: any text formats quickly with any arguments, within bounded memory.
#include "Shared/Localization.h"

#include <QLocale>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QLocale locale(QStringLiteral("en"));
    const QString format = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)Localization::argumentKinds(format);
    const std::vector<LArg> args = {QStringLiteral("文字"), 42LL, 1e300, -9.3e18, -1LL, 0.1, QString(), 1e-300};
    const QString out = Localization::formatString(format, args, locale);
    // Each specifier writes at most a padded value: nothing near the gigabytes a bare width asks for.
    if (out.size() > format.size() * 1400 + 4096) std::abort();
    return 0;
}
