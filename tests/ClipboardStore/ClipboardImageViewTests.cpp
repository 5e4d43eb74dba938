#include "Base/Geometry.h"
#include "ClipboardStore/ClipboardImageView.h"
#include "Platform/Sim/SimHost.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>
#include <vector>

#include "Shared/UI/Symbol.h"
#include "support/TestPaths.h"
#include "ImageCacheTestSupport.h"

namespace {

using image_cache_support::HeldDecoder;
using image_cache_support::spinUntil;

// Decodes "red…" to a red and anything else to a blue 200 × 100 image, "missing…" to nothing.
std::shared_ptr<HeldDecoder> namedColours()
{
    auto gate = std::make_shared<HeldDecoder>();
    gate->make = [](const QUrl& url, int) -> std::optional<QImage> {
        const QString name = url.fileName();
        if (name.startsWith(QLatin1String("missing"))) return std::nullopt;
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(name.startsWith(QLatin1String("red")) ? QColor(Qt::red) : QColor(Qt::blue));
        return image;
    };
    return gate;
}

QUrl blob(const char* name) { return QUrl::fromLocalFile(QStringLiteral("/history/blobs/") + QLatin1String(name)); }

QImage rendered(QWidget& widget, const QString& screenshot)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    // For a reviewer: build/screenshots/clipboard/.
    const QString folder = TestPaths::bundle() + QStringLiteral("/../screenshots/clipboard");
    QDir().mkpath(folder);
    image.scaled(image.size() * 2).save(folder + QStringLiteral("/image-view-%1.png").arg(screenshot));
    return image;
}

}  // namespace

TEST(ClipboardImageView, WithoutAFileTheFailureTextShowsAtOnce)
{
    SimHost::Scope sim;
    Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
    auto gate = namedColours();
    for (const auto size : {ClipboardImageCache::Size::row, ClipboardImageCache::Size::preview}) {
        ClipboardImageCache cache(size, HeldDecoder::of(gate));
        ClipboardImageView view(std::nullopt, cache);
        view.resize(160, 100);
        view.show();
        EXPECT_TRUE(view.state().failed());
        EXPECT_EQ(view.accessibleName(), size == ClipboardImageCache::Size::row ? "图片" : "图片不可用");
        rendered(view, size == ClipboardImageCache::Size::row ? QStringLiteral("row-failed") : QStringLiteral("preview-failed"));
    }
    EXPECT_EQ(gate->calls, 0);
}

TEST(ClipboardImageView, ShowsTheSymbolWhileLoadingThenTheImageOrTheFailure)
{
    SimHost::Scope sim;
    Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
    auto gate = namedColours();
    gate->held = true;
    ClipboardImageCache cache(ClipboardImageCache::Size::preview, HeldDecoder::of(gate));
    ClipboardImageView view(blob("missing.png"), cache);
    view.resize(160, 100);
    view.show();
    EXPECT_TRUE(view.isLoading());
    EXPECT_EQ(view.accessibleName(), QString());  // the symbol is decoration
    const QImage loading = rendered(view, QStringLiteral("preview-loading"));
    int drawn = 0;  // the symbol, in the middle of the widget
    for (int y = 30; y < 70; ++y)
        for (int x = 60; x < 100; ++x) drawn += loading.pixel(x, y) != QColor(Qt::white).rgb();
    EXPECT_GT(drawn, 100);
    EXPECT_EQ(loading.pixel(5, 5), QColor(Qt::white).rgb());
    gate->release();
    ASSERT_TRUE(spinUntil([&] { return view.state().failed(); }));
    EXPECT_EQ(view.accessibleName(), "图片不可用");
    rendered(view, QStringLiteral("preview-missing"));
}

TEST(ClipboardImageView, ARowFillsItsFrameAndAPreviewFitsInside)
{
    SimHost::Scope sim;
    Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
    auto gate = namedColours();
    for (const auto size : {ClipboardImageCache::Size::row, ClipboardImageCache::Size::preview}) {
        const bool row = size == ClipboardImageCache::Size::row;
        SCOPED_TRACE(row ? "row" : "preview");
        ClipboardImageCache cache(size, HeldDecoder::of(gate));
        ClipboardImageView view(blob("red.png"), cache);
        view.resize(100, 100);  // the 2:1 image: a row fills the square, a preview leaves bands
        view.show();
        ASSERT_TRUE(spinUntil([&] { return view.shownImage().has_value(); }));
        EXPECT_EQ(view.accessibleName(), "图片");
        const QImage image = rendered(view, row ? QStringLiteral("row-image") : QStringLiteral("preview-image"));
        EXPECT_EQ(QColor(image.pixel(50, 50)), QColor(Qt::red));
        EXPECT_EQ(QColor(image.pixel(50, 2)), row ? QColor(Qt::red) : QColor(Qt::white));
    }
}

TEST(ClipboardImageView, AChangedUrlNeverShowsTheFirstImageAndACachedImageShowsAtOnce)
{
    SimHost::Scope sim;
    Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
    auto gate = namedColours();
    gate->held = true;
    ClipboardImageCache cache(ClipboardImageCache::Size::row, HeldDecoder::of(gate));
    ClipboardImageView view(blob("red.png"), cache);
    view.resize(100, 100);
    view.show();
    ASSERT_TRUE(spinUntil([&] { return gate->calls == 1; }));
    view.setUrl(blob("blue.png"));
    std::vector<QRgb> seen;
    QObject::connect(&view.state(), &ClipboardImageState::changed, [&] {
        if (view.state().image()) seen.push_back(view.state().image()->pixel(0, 0));
    });
    gate->release();
    ASSERT_TRUE(spinUntil([&] { return view.state().image().has_value(); }));
    EXPECT_EQ(seen, std::vector<QRgb>{QColor(Qt::blue).rgb()});

    // Hidden, the view lets go of its image; the cache keeps it and shows it again at once.
    view.hide();
    EXPECT_FALSE(view.state().image());
    const int calls = gate->calls;
    view.show();
    ASSERT_TRUE(view.state().image());
    EXPECT_EQ(view.state().image()->pixel(0, 0), QColor(Qt::blue).rgb());
    EXPECT_EQ(gate->calls, calls);
}
