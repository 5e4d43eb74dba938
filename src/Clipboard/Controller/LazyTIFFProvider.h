#pragma once

#include "Platform/PasteboardItem.h"

#include <mutex>

// Promises a picture as TIFF on the pasteboard: it keeps the PNG and makes the TIFF only when a
// reader asks for it; once the pasteboard has let the item go the PNG is dropped.
class LazyTIFFProvider final : public PasteboardDataProvider {
public:
    explicit LazyTIFFProvider(QByteArray png);

    std::optional<QByteArray> provideData(const QString& type) override;
    void pasteboardFinished() override;

    // Whether the PNG is still kept, and how many TIFFs were made.
    bool holdsPNG() const;
    int conversions() const;

private:
    mutable std::mutex m_mutex;
    std::optional<QByteArray> m_png;
    int m_conversions = 0;
};
