// A small Qt program the x11 tests start on their X server.
//   QtClient <file>          one text field in a window titled "Tovrane test field", focused at
//                            start; each change of its text is written to <file>.
//   QtClient --form <file>   a window titled "Tovrane test form" with a line edit (focused at
//                            start), a text area below it and a button "Press me"; each change
//                            is written to <file> as a line: "line:<text>", "area:<text>" or
//                            "pressed:<count>".
//   QtClient --grab <png>    saves an image of the whole screen and ends.
//   QtClient --copy <file>   puts the file's text on the clipboard and serves it until ended.
//   QtClient --controls <file>
//                            a window titled "Tovrane test controls" at (120, 100) with a tab bar, three
//                            push buttons, a line edit and a list; writes one line per control
//                            ("<kind> <x> <y> <width> <height>", global pixels; kinds tabs, button,
//                            field, list, window for the client area) to <file>, again every 300 ms.
//   QtClient --scroll <offset file> <page png>
//                            a window titled "Tovrane test scroll" at (100, 80) whose 400 x 520 client
//                            area shows a tall generated page (400 x 3000, saved to <page png>) in a
//                            scroll area without scroll bars; one wheel click scrolls 40 pixels; each
//                            scroll offset is written to <offset file> (0 at the start).
//   QtClient --file-dialog <folder> <file>
//                            Qt's own (not the desktop's) open dialog titled "Tovrane test open",
//                            showing <folder>; writes each folder it shows to <file>.
//   QtClient --pattern       a 320 x 200 window titled "Tovrane test pattern" at (40, 60) whose every pixel is
//                            (x mod 256, y mod 256, (x + 2y) mod 256) of its client area.
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTimer>
#include <QPainter>
#include <QPixmap>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace {

void save(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
        file.commit();
    }
}

int form(QApplication& app, const QString& output)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tovrane test form"));
    auto* layout = new QVBoxLayout(&window);
    auto* line = new QLineEdit;
    line->setAccessibleName(QStringLiteral("Line"));
    auto* area = new QPlainTextEdit;
    area->setAccessibleName(QStringLiteral("Area"));
    auto* button = new QPushButton(QStringLiteral("Press me"));
    layout->addWidget(line);
    layout->addWidget(area);
    layout->addWidget(button);
    int presses = 0;
    QObject::connect(line, &QLineEdit::textChanged, [&](const QString& text) { save(output, QStringLiteral("line:") + text); });
    QObject::connect(area, &QPlainTextEdit::textChanged, [&] { save(output, QStringLiteral("area:") + area->toPlainText()); });
    QObject::connect(button, &QPushButton::clicked, [&] { save(output, QStringLiteral("pressed:%1").arg(++presses)); });
    window.resize(420, 300);
    window.show();
    window.activateWindow();
    line->setFocus();
    return app.exec();
}

class PatternWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QImage image(size() * devicePixelRatioF(), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x + 2 * y) % 256));
        image.setDevicePixelRatio(devicePixelRatioF());
        QPainter(this).drawImage(0, 0, image);
    }
};

}  // namespace

int controls(QApplication& app, const QString& output)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tovrane test controls"));
    auto* layout = new QVBoxLayout(&window);
    auto* tabs = new QTabBar;
    tabs->addTab(QStringLiteral("General"));
    tabs->addTab(QStringLiteral("Advanced"));
    layout->addWidget(tabs);
    std::vector<QWidget*> buttons;
    auto* row = new QHBoxLayout;
    for (const char* title : {"Open", "Save", "Close"}) {
        auto* b = new QPushButton(QString::fromLatin1(title));
        buttons.push_back(b);
        row->addWidget(b);
    }
    layout->addLayout(row);
    auto* field = new QLineEdit(QStringLiteral("Search"));
    layout->addWidget(field);
    auto* list = new QListWidget;
    list->addItems({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
    layout->addWidget(list);
    window.setGeometry(120, 100, 420, 320);
    window.show();
    const auto frameOf = [](const QWidget* w) {
        const QPoint at = w->mapToGlobal(QPoint(0, 0));
        return QStringLiteral("%1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(w->width()).arg(w->height());
    };
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        QStringList lines{QStringLiteral("window ") + frameOf(&window), QStringLiteral("tabs ") + frameOf(tabs)};
        for (const QWidget* b : buttons) lines << QStringLiteral("button ") + frameOf(b);
        lines << QStringLiteral("field ") + frameOf(field) << QStringLiteral("list ") + frameOf(list);
        save(output, lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    });
    report.start(300);
    return app.exec();
}

// A tall page of text-like lines, pictures and blank bands, the same on every run.
QImage scrollPage(int width, int height)
{
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(qRgb(250, 250, 246));
    std::uint32_t state = 0x1234567u;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    QPainter painter(&page);
    int y = 10;
    while (y < height) {
        const std::uint32_t kind = next() % 8;
        if (kind < 5) {
            for (int line = 0; line < 3 && y < height; ++line, y += 22) {
                int x = 12;
                const int end = width - 12 - int(next() % 120);
                while (x < end) {
                    const int word = 10 + int(next() % 40);
                    const int shade = 20 + int(next() % 90);
                    painter.fillRect(QRect(x, y + 4, std::min(word, end - x), 12), QColor(shade, shade / 2 + 20, 90 - shade / 3));
                    x += word + 6;
                }
            }
            y += 8;
        } else if (kind < 7) {
            const int tall = 60 + int(next() % 90);
            QLinearGradient gradient(0, y, width, y + tall);
            gradient.setColorAt(0, QColor::fromHsv(int(next() % 360), 150, 220));
            gradient.setColorAt(1, QColor::fromHsv(int(next() % 360), 200, 120));
            painter.fillRect(QRect(30, y, width - 60, tall), gradient);
            for (int i = 0; i < 40; ++i)
                painter.fillRect(
                    QRect(30 + int(next() % std::uint32_t(width - 70)), y + int(next() % std::uint32_t(tall - 6)), 6, 6),
                    QColor(int(next() % 256), int(next() % 256), int(next() % 256)));
            y += tall + 12;
        } else {
            y += 40 + int(next() % 40);
        }
    }
    return page;
}

int scroll(QApplication& app, const QString& offsetFile, const QString& pageFile)
{
    const QImage page = scrollPage(400, 3000);
    page.save(pageFile);
    QApplication::setWheelScrollLines(1);
    QScrollArea area;
    area.setWindowTitle(QStringLiteral("Tovrane test scroll"));
    area.setFrameShape(QFrame::NoFrame);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(page));
    label->setFixedSize(page.size());
    area.setWidget(label);
    area.verticalScrollBar()->setSingleStep(40);
    QObject::connect(area.verticalScrollBar(), &QScrollBar::valueChanged,
                     [&](int value) { save(offsetFile, QString::number(value)); });
    save(offsetFile, QStringLiteral("0"));
    area.setGeometry(100, 80, 400, 520);
    area.show();
    return app.exec();
}

int fileDialog(QApplication& app, const QString& folder, const QString& output)
{
    QFileDialog dialog(nullptr, QStringLiteral("Tovrane test open"), folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A folder entered by typing its name is told by no signal: the folder shown is looked at.
    QString written;
    const auto tell = [&] {
        const QString now = dialog.directory().absolutePath();
        if (now != written) save(output, written = now);
    };
    tell();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, tell);
    timer.start(100);
    dialog.resize(640, 420);
    dialog.show();
    dialog.activateWindow();
    return app.exec();
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 2 && arguments[0] == QLatin1String("--grab"))
        return QApplication::primaryScreen()->grabWindow(0).save(arguments[1]) ? 0 : 1;
    if (arguments.size() == 2 && arguments[0] == QLatin1String("--form")) return form(app, arguments[1]);
    if (arguments.size() == 2 && arguments[0] == QLatin1String("--controls")) return controls(app, arguments[1]);
    if (arguments.size() == 3 && arguments[0] == QLatin1String("--scroll")) return scroll(app, arguments[1], arguments[2]);
    if (arguments.size() == 3 && arguments[0] == QLatin1String("--file-dialog"))
        return fileDialog(app, arguments[1], arguments[2]);
    if (arguments.size() == 2 && arguments[0] == QLatin1String("--copy")) {
        QFile file(arguments[1]);
        if (!file.open(QIODevice::ReadOnly)) return 1;
        QApplication::clipboard()->setText(QString::fromUtf8(file.readAll()));
        return app.exec();
    }
    if (arguments.size() == 1 && arguments[0] == QLatin1String("--pattern")) {
        PatternWindow window;
        window.setWindowTitle(QStringLiteral("Tovrane test pattern"));
        window.resize(320, 200);
        window.move(40, 60);
        window.show();
        return app.exec();
    }
    if (arguments.size() != 1) return 2;
    const QString output = arguments[0];
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("Tovrane test field"));
    field.resize(400, 40);
    QObject::connect(&field, &QLineEdit::textChanged, [&](const QString& text) { save(output, text); });
    field.show();
    field.activateWindow();
    field.setFocus();
    return app.exec();
}
