#include "Clipboard/Floating/ClipboardFloating.h"
#include "Clipboard/Previews/ClipboardHoverCard.h"
#include "Clipboard/Previews/ClipboardImageLightbox.h"
#include "ClipboardStore/ClipboardImageCache.h"
#include "ClipboardStore/ClipboardImageView.h"
#include "ImageCacheTestSupport.h"
#include "Platform/Sim/SimHost.h"
#include "PreviewTestSupport.h"
#include "Shared/UI/Symbol.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// Pictures of the lightbox beside the panel, hover cards of every main kind and a pinned text card,
// into build/screenshots/clipboard/ for a reviewer; checks that each is not blank.
class ClipboardFloatingScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/clipboard"));
        QDir().mkpath(folder);
    }
    void save(const QImage& image, const QString& name)
    {
        ASSERT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 4) << name.toStdString();
    }
    // The card on a panel-coloured ground, as it shows beside the panel.
    void shootCard(ClipboardItem item, const QString& name, std::optional<QUrl> imageURL = std::nullopt)
    {
        ClipboardHoverPayload payload;
        payload.item = std::move(item);
        payload.imageURL = std::move(imageURL);
        payload.cache = &cache;
        const Size size = payload.preferredSize();
        QWidget ground;
        ground.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&ground);
        layout->setContentsMargins(10, 10, 10, 10);
        auto* card = new ClipboardHoverCard(payload, {}, &ground);
        layout->addWidget(card);
        ground.resize(int(size.width) + 20, int(std::max(size.height, 96.0)) + 20);
        ground.show();
        if (auto* view = card->findChild<ClipboardImageView*>()) {
            EXPECT_TRUE(image_cache_support::spinUntil([&] { return view->shownImage().has_value(); })) << name.toStdString();
        }
        QCoreApplication::processEvents();
        save(ground.grab().toImage(), name);
    }
    static ClipboardItem item(ClipboardItem::Kind kind)
    {
        ClipboardItem item;
        item.id = QUuid::createUuid();
        item.kind = kind;
        return item;
    }

    SimHost::Scope sim;
    TempFolder temp;
    ClipboardImageCache cache{ClipboardImageCache::Size::preview};
    QString folder;
};

TEST_F(ClipboardFloatingScreenshotTest, HoverCards)
{
    ClipboardItem text = item(ClipboardItem::Kind::text);
    text.text = QStringLiteral("剪贴板历史里的一段中文文字，鼠标停在这一行上时，旁边会出现这张卡片。\n"
                               "第二行：可以用鼠标选中其中几个字，回车粘贴选中的部分。\nThird line in English.");
    shootCard(text, QStringLiteral("hover-text"));

    QImage picture(640, 400, QImage::Format_RGB32);
    picture.fill(QColor(70, 130, 180));
    {
        QPainter painter(&picture);
        painter.fillRect(80, 60, 480, 280, QColor(250, 240, 200));
        painter.setPen(Qt::black);
        painter.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 40));
        painter.drawText(QRect(80, 60, 480, 280), Qt::AlignCenter, QStringLiteral("截图"));
    }
    const QString path = temp.path() + QStringLiteral("/shot.png");
    ASSERT_TRUE(picture.save(path));
    ClipboardItem image = item(ClipboardItem::Kind::image);
    image.imageFile = QStringLiteral("shot.png");
    image.imageWidth = 640;
    image.imageHeight = 400;
    shootCard(image, QStringLiteral("hover-picture"), QUrl::fromLocalFile(path));

    ClipboardItem colour = item(ClipboardItem::Kind::text);
    colour.text = QStringLiteral("#1E90FF");
    shootCard(colour, QStringLiteral("hover-colour"));

    shootCard(previewFilesItem({QStringLiteral("/home/用户/文档/季度报告.pdf"), QStringLiteral("/home/用户/文档/预算.xlsx"),
                                QStringLiteral("/home/用户/文档/会议纪要.docx"), QStringLiteral("/home/用户/文档/notes.txt"),
                                QStringLiteral("/home/用户/图片")}),
              QStringLiteral("hover-files"));

    ClipboardItem masked = item(ClipboardItem::Kind::text);
    masked.text = QStringLiteral("密码 hunter2");
    masked.masked = true;
    shootCard(masked, QStringLiteral("hover-masked"));
}

TEST_F(ClipboardFloatingScreenshotTest, LightboxBesideThePanelAndAPinnedCard)
{
    QImage photo(1600, 1000, QImage::Format_RGB32);
    photo.fill(QColor(40, 90, 60));
    {
        QPainter painter(&photo);
        painter.fillRect(200, 150, 1200, 700, QColor(230, 200, 120));
        painter.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 90));
        painter.drawText(photo.rect(), Qt::AlignCenter, QStringLiteral("大图预览"));
    }
    const QString path = temp.path() + QStringLiteral("/photo.png");
    ASSERT_TRUE(photo.save(path));

    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    panel.setAutoFillBackground(true);
    auto* label = new QLabel(QStringLiteral("剪贴板历史"), &panel);
    label->move(16, 16);
    panel.setGeometry(20, 40, 300, 420);
    panel.show();
    ClipboardImageLightbox lightbox;
    lightbox.backingScaleOverride = 2;
    lightbox.show(path, QStringLiteral("图片 1600×1000"), &panel);
    ASSERT_TRUE(lightbox.isVisible());
    QCoreApplication::processEvents();

    // Both windows on one canvas where they stand.
    const QRect both = panel.frameGeometry().united(lightbox.panel()->frameGeometry()).adjusted(-10, -10, 10, 10);
    QImage canvas(both.size(), QImage::Format_ARGB32);
    canvas.fill(QColor(120, 120, 130));
    {
        QPainter painter(&canvas);
        painter.drawPixmap(panel.pos() - both.topLeft(), panel.grab());
        painter.drawPixmap(lightbox.panel()->pos() - both.topLeft(), lightbox.panel()->grab());
    }
    save(canvas, QStringLiteral("lightbox"));

    const std::optional<PinPicture> card = ClipboardFloating::renderTextCard(
        QStringLiteral("钉在屏幕上的文字卡片：会议改到周四下午三点，地点不变。\nPinned text card."), false);
    ASSERT_TRUE(card);
    QImage onDesk(card->image.size() + QSize(40, 40), QImage::Format_ARGB32);
    onDesk.fill(QColor(90, 110, 140));
    {
        QPainter painter(&onDesk);
        QImage pixels = card->image;
        pixels.setDevicePixelRatio(1);
        painter.drawImage(20, 20, pixels);
    }
    save(onDesk, QStringLiteral("pinned-text-card"));
}
