#include "Clipboard/Floating/ClipboardFloating.h"

#include "Base/Log.h"
#include "ClipboardStore/ClipboardImage.h"
#include "Shared/BoundedImageDecoder.h"
#include "Shared/Text.h"
#include "Shared/UI/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

QByteArray floatingPNG(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "PNG") ? bytes : QByteArray();
}

void floatingPin(const ClipboardFloating::Actions& actions, PinPicture picture)
{
    if (actions.pin)
        actions.pin(std::move(picture));
    else
        ScreenPins::shared().show(std::move(picture), std::nullopt, nullptr);
}

void floatingBeep(const ClipboardFloating::Actions& actions)
{
    if (actions.beep) actions.beep();
}

}  // namespace

std::optional<PinPicture> ClipboardFloating::renderTextCard(const QString& text, bool dark)
{
    const QColor textColour = dark ? QColor::fromRgbF(1, 1, 1, 1) : QColor::fromRgbF(0.1, 0.1, 0.1, 1);
    const QColor fill = dark ? QColor::fromRgbF(0.14, 0.14, 0.14, 0.96) : QColor::fromRgbF(0.99, 0.99, 0.99, 0.98);
    const QColor border = dark ? QColor::fromRgbF(1, 1, 1, 0.14) : QColor::fromRgbF(0, 0, 0, 0.12);

    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(Theme::systemFont(14));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    document.setPlainText(Text::prefix(text, textCardCharacterLimit));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        QTextBlockFormat format = block.blockFormat();
        format.setLineHeight(3, QTextBlockFormat::LineDistanceHeight);
        cursor.setBlockFormat(format);
    }
    QTextCharFormat colour;
    colour.setForeground(textColour);
    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    all.mergeCharFormat(colour);
    document.setTextWidth(420);
    const double measuredWidth = std::min(420.0, document.idealWidth());
    const double measuredHeight = std::min(520.0, document.size().height());
    const int width = std::clamp(int(std::ceil(measuredWidth)) + 36, textCardMinimum.width(), textCardMaximum.width());
    const int height = std::clamp(int(std::ceil(measuredHeight)) + 36, textCardMinimum.height(), textCardMaximum.height());

    QImage image(width * 2, height * 2, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(2);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, width, height).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(shape, fill);
        painter.setPen(QPen(border, 1));
        painter.drawPath(shape);
        painter.translate(18, 18);
        const QRectF textFrame(0, 0, width - 36, height - 36);
        painter.setClipRect(textFrame);
        document.setTextWidth(textFrame.width());
        document.drawContents(&painter, textFrame);
    }
    QByteArray png = floatingPNG(image);
    if (png.isEmpty()) return std::nullopt;
    return PinPicture::make(std::move(image), std::move(png));
}

void ClipboardFloating::floatText(const ClipboardItem& item, bool dark, const Actions& actions)
{
    if (item.kind != ClipboardItem::Kind::text || item.masked.value_or(false) || !item.text || item.text->isEmpty()) {
        floatingBeep(actions);
        return;
    }
    std::optional<PinPicture> picture = renderTextCard(*item.text, dark);
    if (!picture) {
        floatingBeep(actions);
        return;
    }
    if (actions.hidePanel) actions.hidePanel();
    floatingPin(actions, std::move(*picture));
}

void ClipboardFloating::floatImage(const ClipboardItem& item, const std::optional<QString>& imageFile, const Actions& actions)
{
    if (item.kind == ClipboardItem::Kind::image) {
        const BoundedFile::Contents contents = imageFile ? ClipboardImage::readFile(*imageFile) : BoundedFile::Contents{};
        if (!contents.data) {
            if (!contents.description.isEmpty()) Log::clipboard().error(contents.description);
            floatingBeep(actions);
            return;
        }
        const QByteArray& bytes = *contents.data;
        std::optional<QByteArray> png;
        if (QFileInfo(*imageFile).suffix().toLower() == QStringLiteral("png"))
            png = bytes;
        else
            png = ClipboardImage::png(bytes);
        std::optional<PinPicture> picture = png ? PinPicture::fromPNG(*png) : std::nullopt;
        if (!picture) {
            floatingBeep(actions);
            return;
        }
        if (actions.hidePanel) actions.hidePanel();
        floatingPin(actions, std::move(*picture));
        return;
    }
    if (item.kind != ClipboardItem::Kind::files || !item.isImageFilesOnly() || !item.fileURLs) return;
    bool pinned = false;
    for (const QUrl& url : item.fileURLs->mid(0, imageFileLimit)) {
        // The header first: a file that claims too many pixels is skipped undecoded.
        std::optional<QImage> image = BoundedImageDecoder::decodeFile(url.toLocalFile());
        if (!image || image->width() < 1 || image->height() < 1) continue;
        std::optional<PinPicture> picture = PinPicture::make(*image, floatingPNG(*image));
        if (!picture) continue;
        if (!pinned && actions.hidePanel) actions.hidePanel();
        pinned = true;
        floatingPin(actions, std::move(*picture));
    }
    if (!pinned) floatingBeep(actions);
}
