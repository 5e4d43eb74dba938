#include "Capture/AnnotationTextInput.h"
#include "Capture/CaptureImage.h"
#include "Capture/CaptureMark.h"
#include "Capture/CaptureTextLayout.h"
#include "Platform/Sim/SimHost.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPalette>

#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr double galleryWidth = 960;
constexpr double galleryHeight = 720;

// An interface-like picture of `scale` pixels per point: a window with a title bar, a sidebar, rows
// of English and Chinese text, buttons and a coloured chart.
QImage interfacePhoto(double scale)
{
    QImage image(int(galleryWidth * scale), int(galleryHeight * scale), QImage::Format_ARGB32);
    image.fill(QColor(236, 238, 242));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.fillRect(QRectF(0, 0, galleryWidth, 28), QColor(210, 214, 222));
    p.fillRect(QRectF(0, 28, 160, galleryHeight - 28), QColor(224, 228, 236));
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(QColor(40, 44, 52));
    p.drawText(QPointF(12, 19), QStringLiteral("Tovrane — 截图示例 Screenshot sample"));
    for (int i = 0; i < 14; ++i) {
        p.drawText(QPointF(14, 56 + 24 * i), i % 2 ? QStringLiteral("文件夹 %1").arg(i) : QStringLiteral("Folder %1").arg(i));
        p.drawText(QPointF(180, 56 + 44 * i),
                   QStringLiteral("Row %1: the quick brown fox 敏捷的棕色狐狸跳过了懒狗 %2").arg(i).arg(i * 37));
    }
    for (int i = 0; i < 5; ++i) {
        p.setBrush(QColor::fromHsv(40 * i, 160, 220));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(700 + 48 * i, 420 - 30 * i, 36, 220 + 30 * i), 4, 4);
    }
    p.setPen(QColor(40, 44, 52));
    p.setBrush(QColor(255, 255, 255));
    p.drawRoundedRect(QRectF(180, 660, 90, 28), 6, 6);
    p.drawText(QRectF(180, 660, 90, 28), Qt::AlignCenter, QStringLiteral("确定 OK"));
    return image;
}

// Marks are placed top-down here: y counts from the top, converted to the photo's y-up points.
Point at(double x, double yFromTop) { return {x, galleryHeight - yFromTop}; }

CaptureMark make(CaptureMark::Kind kind, Point start, Point end)
{
    CaptureMark mark;
    mark.kind = kind;
    mark.start = start;
    mark.end = end;
    return mark;
}

std::vector<CaptureMark> galleryMarks()
{
    using Kind = CaptureMark::Kind;
    std::vector<CaptureMark> marks;
    const auto& colours = AnnotationColor::allCases;
    const auto& widths = AnnotationStroke::Width::allCases;
    // Rectangles and ellipses in every colour, widths cycling.
    for (std::size_t i = 0; i < colours.size(); ++i) {
        CaptureMark r = make(Kind::rectangle, at(180 + 60 * double(i), 40), at(230 + 60 * double(i), 80));
        r.stroke = {colours[i], widths[i % widths.size()]};
        marks.push_back(r);
        CaptureMark e = make(Kind::ellipse, at(180 + 60 * double(i), 90), at(230 + 60 * double(i), 120));
        e.stroke = {colours[(i + 3) % colours.size()], widths[(i + 1) % widths.size()]};
        marks.push_back(e);
    }
    // Arrows: every head style × ends, widths across.
    const auto& heads = AnnotationLineStyle::Head::allCases;
    const auto& ends = AnnotationLineStyle::Ends::allCases;
    for (std::size_t h = 0; h < heads.size(); ++h)
        for (std::size_t e = 0; e < ends.size(); ++e) {
            CaptureMark a = make(Kind::arrow, at(560 + 100 * double(e), 40 + 34 * double(h)),
                                 at(640 + 100 * double(e), 60 + 34 * double(h)));
            a.stroke = {colours[(h + e) % colours.size()], widths[e]};
            a.customLineStyle = AnnotationLineStyle{ends[e], heads[h]};
            marks.push_back(a);
        }
    CaptureMark polyArrow = make(Kind::arrow, at(180, 160), at(420, 150));
    polyArrow.lineShape = CaptureLineShape::polyline({at(240, 200), at(300, 150), at(360, 150)}, false);
    polyArrow.customLineStyle = AnnotationLineStyle{AnnotationLineStyle::Ends::both, AnnotationLineStyle::Head::filled};
    marks.push_back(polyArrow);
    CaptureMark curve = make(Kind::arrow, at(440, 200), at(640, 170));
    curve.stroke = {AnnotationColor::blue, AnnotationStroke::Width::thick};
    curve.lineShape = CaptureLineShape::curve({CaptureBezierSegment{at(440, 200), at(480, 130), at(580, 260), at(640, 170), 1}},
                                              false);
    marks.push_back(curve);
    CaptureMark line = make(Kind::line, at(660, 200), at(900, 160));
    line.stroke = {AnnotationColor::green, AnnotationStroke::Width::heavy};
    marks.push_back(line);
    // Pen and highlighter strokes.
    for (std::size_t i = 0; i < widths.size(); ++i) {
        CaptureMark pen = make(i % 2 ? Kind::highlighter : Kind::pen, {}, {});
        for (int k = 0; k <= 20; ++k)
            pen.freehandPoints.push_back(at(180 + 6 * k + 130 * double(i), 240 + 12 * std::sin(k * 0.7)));
        pen.start = pen.freehandPoints.front();
        pen.end = pen.freehandPoints.back();
        pen.stroke = {colours[(i + 1) % colours.size()], widths[i]};
        marks.push_back(pen);
    }
    // A polygon mark, covers (a rectangle and a polygon).
    CaptureMark polygon = make(Kind::polygon, {}, {});
    polygon = polygon.replacingPolygon(*CapturePolygon::make({at(720, 230), at(800, 220), at(820, 280), at(750, 300)}));
    polygon.stroke = {AnnotationColor::orange, AnnotationStroke::Width::thick};
    marks.push_back(polygon);
    CaptureMark cover = make(Kind::cover, at(840, 220), at(920, 250));
    cover.fillColor = AnnotationColor::black;
    marks.push_back(cover);
    CaptureMark polygonCover = make(Kind::cover, {}, {});
    polygonCover = polygonCover.replacingPolygon(*CapturePolygon::make({at(840, 260), at(930, 270), at(880, 310)}));
    polygonCover.fillColor = AnnotationColor::white;
    marks.push_back(polygonCover);
    // Mosaics over text: both modes at every level.
    const auto& levels = AnnotationMosaicStyle::Level::allCases;
    for (std::size_t m = 0; m < 2; ++m)
        for (std::size_t l = 0; l < levels.size(); ++l) {
            CaptureMark mosaic = make(Kind::mosaic, at(180 + 120 * double(l), 330 + 50 * double(m)),
                                      at(290 + 120 * double(l), 370 + 50 * double(m)));
            mosaic.mosaicStyle = {AnnotationMosaicStyle::Mode::allCases[m], levels[l]};
            marks.push_back(mosaic);
        }
    // Texts at every size, in several colours and formats, Chinese and English.
    const auto& sizes = AnnotationLettering::Size::allCases;
    const QStringList texts{QStringLiteral("Small 小字"), QStringLiteral("正文 Regular\n第二行"), QStringLiteral("Large 大"),
                            QStringLiteral("加粗 Bold"), QStringLiteral("最大")};
    double y = 440;
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        CaptureMark text = make(Kind::text, at(180 + 100 * double(s % 3), y), at(180 + 100 * double(s % 3) + 240, y));
        text.text = texts[int(s)];
        text.letteringStyle = AnnotationLettering{colours[s], sizes[s]};
        text.textFormat.bold = s == 3;
        text.textFormat.showsBackground = s != 2;
        text.textFormat.alignment = s == 1 ? AnnotationTextFormat::Alignment::center : AnnotationTextFormat::Alignment::left;
        marks.push_back(text);
        y += text.bounds().height() + 6;
    }
    // Number badges: every size, a circle and pills.
    const int numbers[] = {1, 7, 42, 100, 3};
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        CaptureMark badge = make(Kind::number, at(560 + 70 * double(s), 460), {});
        badge.number = numbers[s];
        badge.letteringStyle = AnnotationLettering{colours[(s + 2) % colours.size()], sizes[s]};
        marks.push_back(badge);
    }
    // Two overlapping spotlights over the chart.
    CaptureMark first = make(Kind::spotlight, at(690, 520), at(820, 620));
    first.spotlightStyle.shade = AnnotationSpotlightStyle::Shade::light;
    CaptureMark second = make(Kind::spotlight, at(780, 560), at(940, 690));
    second.spotlightStyle.shade = AnnotationSpotlightStyle::Shade::medium;
    marks.push_back(first);
    marks.push_back(second);
    return marks;
}

}  // namespace

TEST(CaptureScreenshotTest, MarksGallery)
{
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/capture"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::vector<CaptureMark> marks = galleryMarks();
    // The cut-out: a polygon that trims the selection's corners.
    const std::optional<CapturePolygon> cutOut = CapturePolygon::make(
        {at(20, 0), at(940, 0), at(960, 20), at(960, 700), at(940, 720), at(20, 720), at(0, 700), at(0, 20)});
    ASSERT_TRUE(cutOut);
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const CaptureImage photo{interfacePhoto(scale), {galleryWidth, galleryHeight}};
        const std::optional<QImage> rendered = photo.render({0, 0, galleryWidth, galleryHeight}, marks, cutOut);
        ASSERT_TRUE(rendered);
        EXPECT_EQ(rendered->size(), photo.image.size());
        EXPECT_EQ(qAlpha(rendered->pixel(1, 1)), 0);  // outside the cut-out
        // Something was drawn over the text rows (a text box), and the veil darkened the sidebar.
        EXPECT_NE(rendered->pixel(int(185 * scale), int(442 * scale)), photo.image.pixel(int(185 * scale), int(442 * scale)));
        EXPECT_LT(qRed(rendered->pixel(int(40 * scale), int(600 * scale))),
                  qRed(photo.image.pixel(int(40 * scale), int(600 * scale))));
        const std::optional<QByteArray> png = CaptureImage::pngData(*rendered);
        ASSERT_TRUE(png);
        QFile file(folder + (scale == 1 ? QStringLiteral("/marks-gallery.png") : QStringLiteral("/marks-gallery@2x.png")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*png);
    }
}

// Typing over a capture: a text input and a number input laid over the photo where their marks'
// boxes lie, each beside the mark as it will be drawn, at scale 1 and 2.
TEST(CaptureScreenshotTest, TextInputOverAPhoto)
{
    SimHost::Scope sim;  // the number input's accessible name is looked up in the interface language
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/capture"));
    ASSERT_TRUE(QDir().mkpath(folder));

    CaptureMark text = make(CaptureMark::Kind::text, at(200, 80), at(200 + 10 + 220, 80));
    text.text = QStringLiteral("标注 Text\n第二行 second line");
    const CaptureMark drawnText = text.translated(260, 0);
    CaptureMark number = make(CaptureMark::Kind::number, at(230, 200), at(230, 200));
    number.number = 12;
    const CaptureMark drawnNumber = number.translated(260, 0);

    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const CaptureImage photo{interfacePhoto(scale), {galleryWidth, galleryHeight}};
        const std::optional<QImage> rendered = photo.render({0, 0, galleryWidth, galleryHeight}, {drawnText, drawnNumber},
                                                            std::nullopt);
        ASSERT_TRUE(rendered);
        QImage shot = rendered->convertToFormat(QImage::Format_ARGB32);
        shot.setDevicePixelRatio(scale);
        QPainter painter(&shot);
        for (const CaptureMark& mark : {text, number}) {
            const bool isNumber = mark.kind == CaptureMark::Kind::number;
            auto input = std::make_unique<AnnotationTextInput>();
            input->prepare(mark.kind);
            const AnnotationLettering lettering = CaptureTextLayout::lettering(mark);
            input->setFont(CaptureTextLayout::font(lettering.size.fontSize(), false));
            QPalette palette = input->palette();
            palette.setColor(QPalette::Text, lettering.color.color());
            palette.setColor(QPalette::Base, lettering.color.contrastingInk());
            input->setPalette(palette);
            input->setPlainText(isNumber ? QString::number(mark.number) : mark.text);
            if (isNumber) input->setAlignment(Qt::AlignHCenter);
            const Rect box = mark.bounds();
            const QRect frame = QRectF(box.minX(), galleryHeight - box.maxY(), box.width(), box.height()).toAlignedRect();
            input->setGeometry(frame);
            input->render(&painter, frame.topLeft());
            EXPECT_EQ(input->accessibleName().isEmpty(), !isNumber);
        }
        painter.end();
        const std::optional<QByteArray> png = CaptureImage::pngData(shot);
        ASSERT_TRUE(png);
        QFile file(folder + (scale == 1 ? QStringLiteral("/text-input.png") : QStringLiteral("/text-input@2x.png")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*png);
    }
}
