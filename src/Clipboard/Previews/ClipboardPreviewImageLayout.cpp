#include "Clipboard/Previews/ClipboardPreviewImageLayout.h"

#include "Shared/Localization.h"

#include <algorithm>

double ClipboardPreviewImageLayout::aspectRatio(const ClipboardItem& item)
{
    const auto side = [](const std::optional<std::int64_t>& value) { return value && *value >= 2 ? double(*value) : 1.0; };
    return side(item.imageWidth) / side(item.imageHeight);
}

double ClipboardPreviewImageLayout::maxPictureHeight(double readerHeight, bool hasRecognisedText, bool collapsed)
{
    const double factor = hasRecognisedText && !collapsed ? expandedTextFactor : otherFactor;
    return std::min(readerHeight * factor, maxHeight);
}

bool ClipboardPreviewImageLayout::hasRecognisedText(const ClipboardItem& item)
{
    return item.imageText && !item.imageText->isEmpty();
}

bool ClipboardPreviewImageLayout::isGIF(const ClipboardItem& item)
{
    return item.imageFile && item.imageFile->endsWith(QStringLiteral(".gif"), Qt::CaseInsensitive);
}

std::optional<QString> ClipboardPreviewImageLayout::sizeLine(const ClipboardItem& item)
{
    if (!item.imageWidth || !item.imageHeight) return std::nullopt;
    const QString width = QString::number(*item.imageWidth);
    const QString height = QString::number(*item.imageHeight);
    return isGIF(item) ? L("动图 %@×%@", width, height) : L("图片 %@×%@", width, height);
}
