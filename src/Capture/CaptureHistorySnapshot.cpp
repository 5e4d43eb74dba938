#include "Capture/CaptureHistorySnapshot.h"

#include "Base/SerialQueue.h"

#include <QCoreApplication>

#include <utility>

CaptureHistorySnapshot::CaptureHistorySnapshot(std::uint32_t displayID, const CaptureImage& photo, Rect selection,
                                               std::optional<CapturePolygon> polygon, std::vector<CaptureMark> marks)
    : displayID(displayID), screenSize(photo.size), selection(selection), polygon(std::move(polygon)), marks(std::move(marks)),
      fallbackImage(photo.image)
{
}

std::shared_ptr<CaptureHistorySnapshot> CaptureHistorySnapshot::make(SerialQueue& encoder, std::uint32_t displayID,
                                                                     const CaptureImage& photo, Rect selection,
                                                                     std::optional<CapturePolygon> polygon,
                                                                     std::vector<CaptureMark> marks)
{
    std::shared_ptr<CaptureHistorySnapshot> snapshot(
        new CaptureHistorySnapshot(displayID, photo, selection, std::move(polygon), std::move(marks)));
    snapshot->startEncoding(encoder);
    return snapshot;
}

void CaptureHistorySnapshot::startEncoding(SerialQueue& encoder)
{
    std::weak_ptr<CaptureHistorySnapshot> weak = weak_from_this();
    const QImage image = *fallbackImage;
    encoder.async([weak, image] {
        // Nothing to keep once the snapshot is gone, and no encoder once the application has
        // ended.
        if (weak.expired() || !QCoreApplication::instance()) return;
        std::optional<QByteArray> png = CaptureImage::pngData(image);
        MainQueue::async([weak, png = std::move(png)] {
            const std::shared_ptr<CaptureHistorySnapshot> snapshot = weak.lock();
            if (!snapshot || !png) return;
            snapshot->pngData = *png;
            snapshot->fallbackImage.reset();
        });
    });
}

std::optional<CaptureImage> CaptureHistorySnapshot::decodePhoto() const
{
    if (fallbackImage) return CaptureImage{*fallbackImage, screenSize};
    if (!pngData) return std::nullopt;
    QImage image;
    if (!image.loadFromData(*pngData, "PNG") || image.isNull()) return std::nullopt;
    return CaptureImage{std::move(image), screenSize};
}
