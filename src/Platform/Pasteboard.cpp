#include "Platform/Pasteboard.h"

#include <algorithm>
#include <utility>

const QString Pasteboard::generalName = QStringLiteral("Apple CFPasteboard general");

Pasteboard::~Pasteboard() = default;

std::optional<QByteArray> Pasteboard::data(const QString& type) const
{
    for (const PasteboardItem& item : items())
        if (item.types().contains(type)) return item.data(type);
    return std::nullopt;
}

std::optional<QString> Pasteboard::string(const QString& type) const
{
    const auto bytes = data(type);
    if (!bytes) return std::nullopt;
    return QString::fromUtf8(*bytes);
}

std::vector<QUrl> Pasteboard::fileURLs() const
{
    std::vector<QUrl> out;
    for (const auto& item : items()) {
        const auto text = item.string(PasteboardType::fileURL);
        if (!text) continue;
        const QUrl url(*text);
        if (url.isValid() && url.isLocalFile()) out.push_back(url);
    }
    return out;
}

Pasteboard::BoundedData Pasteboard::boundedData(const QString& type, qsizetype maxBytes) const
{
    std::optional<QByteArray> bytes = data(type);
    if (bytes && bytes->size() > maxBytes) return {std::nullopt, true};
    return {std::move(bytes), false};
}

Subscription Pasteboard::addChangeObserver(std::function<void()>) { return {}; }

bool Pasteboard::readInBackground(std::function<void(const Pasteboard&)>) { return false; }
