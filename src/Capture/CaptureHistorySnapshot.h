#pragma once

#include "Base/Geometry.h"
#include "Capture/CaptureImage.h"
#include "Capture/CaptureMark.h"
#include "Capture/CapturePolygon.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class SerialQueue;

// One past capture: the whole frozen photo of its display with the selection and marks it was
// output with. The photo is held as an image until its PNG, encoded in the background, exists,
// and from then on only as the PNG. Shared by the history list and a pending save. Main thread.
class CaptureHistorySnapshot : public std::enable_shared_from_this<CaptureHistorySnapshot> {
public:
    // Starts encoding the photo's PNG on `encoder`; use make() so that the encoding can hold the
    // snapshot weakly. The queue's owner keeps it until the work it holds may run no more: a photo
    // encoded while the application and Qt's image writers are torn down crashes.
    static std::shared_ptr<CaptureHistorySnapshot> make(SerialQueue& encoder, std::uint32_t displayID, const CaptureImage& photo,
                                                        Rect selection, std::optional<CapturePolygon> polygon,
                                                        std::vector<CaptureMark> marks);

    const std::uint32_t displayID;
    const Size screenSize;
    const Rect selection;
    const std::optional<CapturePolygon> polygon;
    const std::vector<CaptureMark> marks;
    // Exactly one of the two is present.
    std::optional<QByteArray> pngData;
    std::optional<QImage> fallbackImage;

    // The photo again: the image while it is held, else the decoded PNG; none when that fails.
    std::optional<CaptureImage> decodePhoto() const;

private:
    CaptureHistorySnapshot(std::uint32_t displayID, const CaptureImage& photo, Rect selection,
                           std::optional<CapturePolygon> polygon, std::vector<CaptureMark> marks);
    void startEncoding(SerialQueue& encoder);
};

// One remembered selection: its display, the photo's size in points and pixels, the selection in
// image pixels (top-left origin, whole pixels) and the polygon in canvas points.
struct CaptureRegionMemory {
    std::uint32_t display = 0;
    Size screenSize;
    Size pixels;
    Rect rect;
    std::optional<CapturePolygon> polygon;
    bool operator==(const CaptureRegionMemory&) const = default;
};
