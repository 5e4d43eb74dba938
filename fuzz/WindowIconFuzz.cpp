// Another X client's _NET_WM_ICON as the window list reads it: any numbers give pictures without a
// crash, each within the bounds and wholly inside the numbers given.
#include "Platform/Linux/X11Desktop.h"

#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint32_t> numbers(size / 4);
    if (!numbers.empty()) std::memcpy(numbers.data(), data, numbers.size() * 4);
    std::size_t used = 0;
    for (const QImage& image : X11Desktop::iconImages(numbers)) {
        if (image.width() < 1 || image.height() < 1 || std::uint32_t(image.width()) > X11Desktop::maxIconSide
            || std::uint32_t(image.height()) > X11Desktop::maxIconSide)
            std::abort();
        used += 2 + std::size_t(image.width()) * std::size_t(image.height());
    }
    if (used > numbers.size()) std::abort();
    return 0;
}
