#include "Performance/MemoryUsage.h"

#include "Base/Locked.h"
#include "Shared/ByteCountFormat.h"

#include <cmath>
#include <limits>
#include <optional>

namespace {

// The one process-wide formatter; its locale is taken on first use.
struct MemoryAmountFormatter {
    QString format(double bytes) const
    {
        double whole = std::trunc(bytes);
        if (!std::isfinite(whole)) whole = 0;
        whole = std::clamp(whole, 0.0, double(std::numeric_limits<qint64>::max() / 2));
        return ByteCountFormat::memory(static_cast<qint64>(whole));
    }
};

Locked<std::optional<MemoryAmountFormatter>>& memoryFormatter()
{
    static Locked<std::optional<MemoryAmountFormatter>> formatter;
    return formatter;
}

}  // namespace

QString MemoryUsage::amount(double bytes)
{
    return memoryFormatter().withLock([bytes](std::optional<MemoryAmountFormatter>& formatter) {
        if (!formatter) formatter.emplace();
        return formatter->format(bytes);
    });
}

QString MemoryUsage::description() const
{
    return memoryFormatter().withLock([this](std::optional<MemoryAmountFormatter>& formatter) {
        if (!formatter) formatter.emplace();
        return formatter->format(used) + QStringLiteral(" / ") + formatter->format(total);
    });
}
