// Text recognition of what a terminal shows: an xterm with Chinese in its double-width cells on a
// real X server, its pixels grabbed from the screen and read by the program's one-shot mode as a
// user's region would be.
#include "X11Fixture.h"

#include "support/TestPaths.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <optional>

namespace x11tests {

class TextRecognitionOnX11 : public X11Fixture {
protected:
    void SetUp() override
    {
        X11Fixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* tool : {"xterm", "import", "xwininfo"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    }

    // The inside of an xterm showing `text` on its first line in `points`-point DejaVu Sans Mono
    // (the Chinese in cells twice as wide as a Latin one), once it is drawn; empty when it does not map.
    QRect terminal(const QString& text, const QString& points, bool dark)
    {
        const int pid = s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"),
                                         QStringLiteral("-fs"), points, QStringLiteral("-fg"),
                                         dark ? QStringLiteral("#E6E6E6") : QStringLiteral("black"), QStringLiteral("-bg"),
                                         dark ? QStringLiteral("#1E1E24") : QStringLiteral("white"), QStringLiteral("-geometry"),
                                         QStringLiteral("30x3+60+60"), QStringLiteral("-e"), QStringLiteral("sh"),
                                         QStringLiteral("-c"), QStringLiteral("printf '%s\\n' '%1'; exec sleep 600").arg(text)},
                                        {QStringLiteral("LC_ALL=C.UTF-8")});
        const X11Connection::Window window = windowOf(pid);
        if (!window) return {};
        // Drawn: the first line holds ink, the same in two grabs in a row, and the window stood in
        // the same place before and after each grab (the window manager may still move it, and a
        // terminal still drawing is caught between two states).
        const QColor ground = dark ? QColor(0x1E, 0x1E, 0x24) : QColor(Qt::white);
        const auto place = [&] {
            const QString info = s_server->run({QStringLiteral("xwininfo"), QStringLiteral("-id"), QString::number(window)});
            const auto field = [&](const char* name) {
                const QRegularExpressionMatch m = QRegularExpression(QLatin1String(name) + QStringLiteral(":\\s+(-?\\d+)"))
                                                      .match(info);
                return m.hasMatch() ? m.captured(1).toInt() : 0;
            };
            return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
        };
        QRect inside;
        QImage previousLine;
        const bool drawn = waitUntil([&] {
            inside = place();
            const int lineHeight = inside.height() / 3;
            if (lineHeight <= 0) return false;
            m_screen = grab();
            if (place() != inside) return false;
            const QRect firstLine = QRect(inside.left() + 2, inside.top(), 12 * lineHeight, lineHeight)
                                        .intersected(QRect(inside.left(), inside.top(), inside.width() - 1, inside.height()))
                                        .intersected(m_screen.rect());
            const QImage line = m_screen.copy(firstLine);
            int ink = 0;
            for (int y = 0; y < line.height(); ++y)
                for (int x = 0; x < line.width(); ++x) ink += std::abs(qGray(line.pixel(x, y)) - qGray(ground.rgb())) > 100;
            const bool settled = line == previousLine;
            previousLine = line;
            return ink > 2 * lineHeight && settled;
        });
        return drawn ? inside : QRect();
    }

    QImage grab()
    {
        const QString path = m_folder.file(QStringLiteral("screen.png"));
        s_server->run({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"), path});
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }

    // What the program reads in `region` of the last grab, through its one-shot mode. The region is
    // also left as build/screenshots/recognition/<name>.png for a reviewer.
    std::string read(const QRect& region, const QString& name)
    {
        const QString path = m_folder.file(name + QStringLiteral(".png"));
        if (!m_screen.copy(region).save(path)) return "not saved";
        const QString shots = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/recognition"));
        QDir().mkpath(shots);
        m_screen.copy(region).save(shots + QLatin1Char('/') + name + QStringLiteral(".png"));
        QProcess program;
        program.start(TestPaths::bundle() + QStringLiteral("/Contents/MacOS/Tovrane"),
                      {QStringLiteral("--extract-image-text"), path});
        if (!program.waitForFinished(120'000)) return "timed out";
        return QString::fromUtf8(program.readAllStandardOutput()).trimmed().toStdString();
    }

    TempFolder m_folder;
    QImage m_screen;
};

// Simplified Chinese in the terminal's wide cells comes back Simplified (it came back "樹葉"), and a
// region taken in with a piece of the window's frame (its border, the title bar, the desktop
// beside it) reads as the same text (it came back as gibberish).
TEST_F(TextRecognitionOnX11, SimplifiedChineseInATerminalComesBackAsShownAlsoWithTheWindowsFrame)
{
    const struct {
        QString text;
        const char* points;
        bool dark;
    } cases[] = {
        {QStringLiteral("树叶"), "14", false},
        {QStringLiteral("树叶"), "21", false},
        {QStringLiteral("龙井茶叶"), "14", false},
        {QStringLiteral("龙井茶叶"), "10", true},
    };
    int shown = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " at " + c.points + " pt" + (c.dark ? " on dark" : ""));
        const QRect inside = terminal(c.text, QLatin1String(c.points), c.dark);
        ASSERT_FALSE(inside.isEmpty()) << "the xterm did not show its text";
        const int lineHeight = inside.height() / 3;
        const QRect line(inside.left() + 2, inside.top() + 1, 10 * lineHeight, lineHeight);
        const QString name = QStringLiteral("xterm-%1-%2pt%3")
                                 .arg(++shown)
                                 .arg(QLatin1String(c.points), c.dark ? QStringLiteral("-dark") : QString());
        EXPECT_EQ(read(line, name), c.text.toStdString());
        // The same line with the frame's left edge and the foot of the title bar, and the desktop
        // outside it.
        EXPECT_EQ(read(line.adjusted(-8, -10, 4, 6), name + QStringLiteral("-framed")), c.text.toStdString());
        s_server->endClients();
    }
}

}  // namespace x11tests
