// The search view as a reviewer sees it: the real view over the panel model and fake indexes that
// serve pages of real files made in a temporary folder, in a borderless window of its own (the
// panel window comes with the controller). Written into build/screenshots/search/, and under xcb
// (the X11 run below) grabbed from the X server into build/screenshots/search/x11/.

#include "FileSearch/Panel/FileQuickLook.h"
#include "FileSearch/Panel/FileResultRow.h"
#include "FileSearch/Panel/FileSearchEmptyStatus.h"
#include "FileSearch/Panel/FileSearchResultArea.h"
#include "FileSearch/Panel/FileSearchResultList.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/HoverReader.h"
#include "Shared/UI/KeyHint.h"
#include "Shared/UI/MediaPlayback.h"
#include "Shared/UI/QuickLookView.h"
#include "FileSearch/Panel/FileSearchModel.h"
#include "FileSearch/Panel/FileSearchOverflowStrip.h"
#include "FileSearch/Panel/FileSearchPanelControls.h"
#include "FileSearch/Panel/FileSearchTypeCapsule.h"
#include "FileSearch/Panel/SearchFilterButton.h"
#include "FileSearch/Panel/SearchFilterMenuButton.h"
#include "FileSearch/Panel/FileSearchResultFooter.h"
#include "FileSearch/Panel/FileSearchView.h"
#include "FileSearch/Panel/PinnedFolderRow.h"
#include "FileSearch/Panel/SystemFeatureRow.h"
#include "Platform/DesktopKeys.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/UserDefaults.h"
#include "Shared/UI/SearchField.h"
#include "Shared/UI/Symbol.h"
#include "XServer.h"
#include "Extraction/ZipFixtures.h"
#include "support/FakeContentIndex.h"
#include "support/FakeFileIndex.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRawFont>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QStringList searchShotNames{QStringLiteral("compact-empty"),
                                  QStringLiteral("compact-status-searching"),
                                  QStringLiteral("compact-status-indexing"),
                                  QStringLiteral("compact-status-nothing-found"),
                                  QStringLiteral("compact-in-folder"),
                                  QStringLiteral("expanded-empty-full"),
                                  QStringLiteral("expanded-empty-condensed"),
                                  QStringLiteral("expanded-empty-minimal"),
                                  QStringLiteral("expanded-footer-full"),
                                  QStringLiteral("expanded-footer-condensed"),
                                  QStringLiteral("expanded-footer-minimal"),
                                  QStringLiteral("scope-picker-full"),
                                  QStringLiteral("scope-picker-short"),
                                  QStringLiteral("scope-picker-icons"),
                                  QStringLiteral("rows-folders-and-features-compact"),
                                  QStringLiteral("rows-folders-and-features-expanded"),
                                  QStringLiteral("list-compact-features-files-contents"),
                                  QStringLiteral("list-compact-hovered-buttons"),
                                  QStringLiteral("list-compact-armed-delete"),
                                  QStringLiteral("list-compact-pinned-folders"),
                                  QStringLiteral("list-compact-dialog-folders"),
                                  QStringLiteral("list-expanded-1000"),
                                  QStringLiteral("list-expanded-700"),
                                  QStringLiteral("quicklook-png-compact"),
                                  QStringLiteral("quicklook-pdf-compact"),
                                  QStringLiteral("quicklook-png-expanded"),
                                  QStringLiteral("quicklook-pdf-expanded"),
                                  QStringLiteral("quicklook-docx-compact"),
                                  QStringLiteral("quicklook-folder-compact"),
                                  QStringLiteral("quicklook-audio-compact"),
                                  QStringLiteral("quicklook-video-compact"),
                                  QStringLiteral("filters-strip"),
                                  QStringLiteral("filters-sidebar"),
                                  QStringLiteral("filters-menu-date"),
                                  QStringLiteral("filters-menu-size"),
                                  QStringLiteral("filters-menu-location"),
                                  QStringLiteral("filters-menu-saved"),
                                  QStringLiteral("filters-system-disabled"),
                                  QStringLiteral("capsule-symbols"),
                                  QStringLiteral("capsule-no-symbols"),
                                  QStringLiteral("capsule-scrolling"),
                                  QStringLiteral("list-result-menu-folder"),
                                  QStringLiteral("expanded-footer-full-linux")};

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

QString shotFolder()
{
    QString path = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/search"));
    if (onX11()) path += QStringLiteral("/x11");
    QDir().mkpath(path);
    return path;
}

bool isHan(QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; }

void writeFixture(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A one-page PDF with a line of text, written by hand.
QByteArray smallPdf()
{
    const QByteArray stream = "BT /F1 18 Tf 72 720 Td (Quarterly report 2026) Tj ET";
    QByteArray out = "%PDF-1.4\n";
    QList<int> offsets;
    const auto object = [&](const QByteArray& body) {
        offsets.append(int(out.size()));
        out += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>");
    object("<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const int xref = int(out.size());
    out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (int offset : offsets) out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace

class SearchScreenshots : public ::testing::Test {
protected:
    explicit SearchScreenshots(std::optional<DesktopKeys::Style> keyNames = std::nullopt)
    {
        if (keyNames) registerDesktopKeys(sim->services(), *keyNames);
    }
    void SetUp() override
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        // Real files: Chinese and English names, a PDF, pictures and folders.
        const QString root = temp.path();
        writeFixture(root + QStringLiteral("/项目/季度报告.pdf"), smallPdf());
        writeFixture(root + QStringLiteral("/项目/会议纪要.txt"), QByteArrayLiteral("周五讨论预算。\n"));
        writeFixture(root + QStringLiteral("/项目/Budget 2026.xlsx"), QByteArrayLiteral("fixture"));
        QDir().mkpath(root + QStringLiteral("/图片"));
        for (const auto& [name, colour] : std::vector<std::pair<QString, QColor>>{
                 {QStringLiteral("海边.png"), QColor(40, 150, 200)}, {QStringLiteral("sunset.png"), QColor(220, 120, 60)}}) {
            QImage image(320, 200, QImage::Format_RGB32);
            image.fill(colour);
            ASSERT_TRUE(image.save(root + QStringLiteral("/图片/") + name));
        }
        QDir().mkpath(root + QStringLiteral("/项目/设计稿"));

        window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::Tool);
        window->setAttribute(Qt::WA_TranslucentBackground);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new FileSearchView(*model, index, content, window.get());
        layout->addWidget(view);
        model->setIsShown(true);
    }
    void TearDown() override
    {
        window.reset();
        model.reset();
    }

    // Every file under the fixture folder as a name result.
    std::vector<FileSearchResult> fixtureResults() const
    {
        std::vector<FileSearchResult> out;
        const QStringList paths{QStringLiteral("/项目/季度报告.pdf"),     QStringLiteral("/项目/会议纪要.txt"),
                                QStringLiteral("/项目/Budget 2026.xlsx"), QStringLiteral("/图片/海边.png"),
                                QStringLiteral("/图片/sunset.png"),       QStringLiteral("/项目/设计稿")};
        for (const QString& relative : paths) {
            const QFileInfo info(temp.path() + relative);
            FileSearchResult result;
            result.path = info.absoluteFilePath();
            result.name = info.fileName();
            result.isDirectory = info.isDir();
            result.canSearchInside = info.isDir();
            result.metadata = FileSearchMetadata{double(info.lastModified().toSecsSinceEpoch()),
                                                 info.isDir() ? std::nullopt : std::optional<std::int64_t>(info.size())};
            out.push_back(result);
        }
        return out;
    }

    // Places the empty status in the compact card slot (or the expanded area), as the result views do.
    // The result area's status, as the result views show it.
    void placeStatus(bool)
    {
        status = view->resultArea()->status();
        status->refresh();
    }

    // Shows the window `width` × `height` near the top of the screen and lets it settle.
    void showAt(int width, int height)
    {
        window->setGeometry(200, 80, width, height);
        window->show();
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            view->refresh();
            if (status) status->refresh();
        }
        if (!onX11()) return;
        waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); });
        int turns = 0;
        waitUntil([&] { return ++turns > 8; });
    }

    QImage shoot(const QRect& part = {})
    {
        settle();
        QImage image;
        if (onX11()) {
            image = QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
        } else {
            // Offscreen: the window's drawing on a desktop-grey ground.
            image = QImage(window->size(), QImage::Format_ARGB32);
            image.fill(QColor(96, 104, 118));
            QPainter painter(&image);
            painter.drawPixmap(0, 0, window->grab());
        }
        return part.isNull() ? image : image.copy(part);
    }

    void save(const QImage& image, const QString& name)
    {
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        ASSERT_TRUE(image.save(shotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
        EXPECT_GE(image.width(), 150) << name.toStdString();
        EXPECT_GE(image.height(), 40) << name.toStdString();
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        EXPECT_LE(image.width(), screen.width()) << name.toStdString();
        EXPECT_LE(image.height(), screen.height()) << name.toStdString();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 16) << name.toStdString() << " looks blank";
    }

    // Every Chinese character of the visible texts (labels, the field's placeholder, button titles)
    // is drawn by a CJK font with a real glyph.
    void expectChineseDrawn(const QString& where)
    {
        std::vector<std::pair<QString, QFont>> texts;
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisible()) texts.emplace_back(label->text() + label->property("fullText").toString(), label->font());
        for (QLineEdit* edit : window->findChildren<QLineEdit*>())
            if (edit->isVisible()) texts.emplace_back(edit->text() + edit->placeholderText(), edit->font());
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->isVisible()) texts.emplace_back(button->text(), button->font());
        bool found = false;
        for (const auto& [text, font] : texts) {
            for (QChar c : text) {
                if (!isHan(c)) continue;
                found = true;
                QTextLayout layout(QString(c), font);
                layout.beginLayout();
                layout.createLine();
                layout.endLayout();
                for (const QGlyphRun& run : layout.glyphRuns()) {
                    const QRawFont raw = run.rawFont();
                    EXPECT_TRUE(raw.familyName().contains(QStringLiteral("CJK")) && raw.supportsCharacter(c)
                                && !run.glyphIndexes().contains(0))
                        << where.toStdString() << ": " << QString(c).toStdString() << " drawn by "
                        << raw.familyName().toStdString();
                }
            }
        }
        EXPECT_TRUE(found) << where.toStdString() << " shows no Chinese";
    }

    void answerNames(std::vector<FileSearchResult> results, std::optional<FileNameSearch::DirectoryStatus> status = std::nullopt)
    {
        ASSERT_FALSE(index.searches.empty());
        index.searches.back().answer(FileNameSearch::Page{std::move(results), status});
    }
    void compact(const CompactSearchHeights& heights)
    {
        model->compactPresentation = CompactSearchPresentation{heights, heights, heights.fileTypes > 0 ? 1.0 : 0.0};
    }

    SimHost::Scope sim;
    TempFolder temp;
    MemoryUserDefaults defaults;
    FakeFileIndex index;
    FakeContentIndex content;
    std::unique_ptr<FileSearchModel> model = std::make_unique<FileSearchModel>(index, content, &defaults);
    std::unique_ptr<QWidget> window;
    FileSearchView* view = nullptr;
    FileSearchEmptyStatus* status = nullptr;
};

// The compact panel: the strip alone, then the status card in its three common states.
TEST_F(SearchScreenshots, TheCompactPanelAndItsStatusCards)
{
    model->setSearchesContent(true);
    compact({44, 0});
    showAt(640, 124);
    EXPECT_EQ(view->headerBlock()->height(), 56);
    save(shoot(), QStringLiteral("compact-empty"));
    expectChineseDrawn(QStringLiteral("compact-empty"));

    compact({44, 64});
    placeStatus(false);
    model->setQuery(QStringLiteral("季度报告"));
    showAt(640, 188);
    ASSERT_EQ(status->shown().text, QStringLiteral("正在搜索…"));
    save(shoot(), QStringLiteral("compact-status-searching"));
    expectChineseDrawn(QStringLiteral("compact-status-searching"));

    answerNames({});
    sim->clock().advance(0.1);
    if (!content.searches.empty()) content.searches.back().answer({});
    index.isIndexing().set(true);
    settle();
    ASSERT_EQ(status->shown().text, QStringLiteral("正在建立索引，马上就好…"));
    save(shoot(), QStringLiteral("compact-status-indexing"));

    index.isIndexing().set(false);
    settle();
    ASSERT_EQ(status->shown().text, QStringLiteral("没有找到，换个关键词或试试拼音首字母"));
    save(shoot(), QStringLiteral("compact-status-nothing-found"));
    expectChineseDrawn(QStringLiteral("compact-status-nothing-found"));
}

// Inside a folder: the folder line with the path under the home folder shown with a tilde, and the
// back button with its Esc key.
TEST_F(SearchScreenshots, TheCompactPanelInAFolder)
{
    model->folder = std::make_shared<const FileSearchFolder>(temp.path() + QStringLiteral("/项目"));
    compact({0, 64});
    placeStatus(false);
    model->setQuery(QStringLiteral("纪要"));
    answerNames({});
    showAt(640, 90 + 64 + 24);
    EXPECT_EQ(view->folderLine()->height(), 34);
    EXPECT_EQ(view->backButton()->content().key, QStringLiteral("Esc"));
    save(shoot(), QStringLiteral("compact-in-folder"));
    expectChineseDrawn(QStringLiteral("compact-in-folder"));
}

// The expanded panel with no results, and with a selected file and more pages, at three widths:
// the footer falls from the full bar to the condensed and the minimal one.
TEST_F(SearchScreenshots, TheExpandedPanelAndItsFooterDensities)
{
    model->setSearchesContent(true);
    model->toggleExpanded();
    placeStatus(true);
    using Density = FileSearchView::FooterDensity;
    std::vector<std::pair<int, QString>> widths{
        {1000, QStringLiteral("full")}, {560, QStringLiteral("condensed")}, {420, QStringLiteral("minimal")}};
    const auto densityOf = [](const QString& name) {
        return name == QStringLiteral("full")        ? Density::full
               : name == QStringLiteral("condensed") ? Density::condensed
                                                     : Density::minimal;
    };
    for (const auto& [width, name] : widths) {
        showAt(width, 360);
        save(shoot(), QStringLiteral("expanded-empty-") + name);
        expectChineseDrawn(QStringLiteral("expanded-empty-") + name);
    }

    // A page of real files, the first selected, more to come; Quick Look's chip and the count.
    view->operations.canShowResultMenu = [] { return true; };
    model->setQuery(QStringLiteral("报告"));
    std::vector<FileSearchResult> page = fixtureResults();
    while (int(page.size()) <= FileSearchModel::pageSize) {
        FileSearchResult more = page[std::size_t(page.size() % 6)];
        more.path += QStringLiteral("-") + QString::number(page.size());
        page.push_back(more);
    }
    answerNames(page);
    ASSERT_TRUE(model->hasMoreResults());
    status->hide();
    // Each bar just fits: the window is its ideal width plus the panel's paddings (12 + 12 around
    // the frame, 12 + 19 around the footer).
    view->refresh();
    const auto idealWindow = [&](Density density) { return view->expandedFooter()->bar(density)->sizeHint().width() + 24 + 31; };
    widths = {{idealWindow(Density::full), QStringLiteral("full")},
              {idealWindow(Density::condensed), QStringLiteral("condensed")},
              {idealWindow(Density::condensed) - 1, QStringLiteral("minimal")}};
    for (const auto& [width, name] : widths) {
        showAt(width, 360);
        FileSearchResultFooter* shown = view->expandedFooter()->shownBar();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->density(), densityOf(name))
            << width << " footer " << view->expandedFooter()->width() << " wants " << shown->sizeHint().width() << " / "
            << view->expandedFooter()->bar(densityOf(name))->sizeHint().width() << " view " << view->width();
        save(shoot(), QStringLiteral("expanded-footer-") + name);
        expectChineseDrawn(QStringLiteral("expanded-footer-") + name);
    }
}

// The same panel on a desktop that names keys as Linux does.
class LinuxSearchScreenshots : public SearchScreenshots {
protected:
    LinuxSearchScreenshots() : SearchScreenshots(DesktopKeys::Style::pc) { }
};

// The full footer of a selected file names the keys a PC keyboard has: Ctrl where the Mac has ⌘.
TEST_F(LinuxSearchScreenshots, TheFooterNamesTheKeysOfAPcKeyboard)
{
    model->toggleExpanded();
    view->operations.canShowResultMenu = [] { return true; };
    model->setQuery(QStringLiteral("报告"));
    answerNames(fixtureResults());
    view->refresh();
    using Density = FileSearchView::FooterDensity;
    FileSearchResultFooter* full = view->expandedFooter()->bar(Density::full);
    showAt(full->sizeHint().width() + 24 + 31, 360);
    ASSERT_EQ(view->expandedFooter()->shownBar(), full);
    save(shoot(), QStringLiteral("expanded-footer-full-linux"));
    expectChineseDrawn(QStringLiteral("expanded-footer-full-linux"));

    // What the footer says, in its hints and in its chips' help texts.
    QStringList said;
    for (KeyHint* hint : full->findChildren<KeyHint*>())
        if (hint->isVisible()) said << hint->key();
    for (QAbstractButton* chip : full->findChildren<QAbstractButton*>())
        if (chip->isVisible()) said << chip->toolTip();
    const QString all = said.join(QLatin1Char('|'));
    for (const char* key : {"Ctrl+Y", "Ctrl+O", "Enter"})
        EXPECT_TRUE(all.contains(QString::fromLatin1(key))) << key << " in " << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("Ctrl+O / Ctrl+O"))) << all.toStdString();
    for (const QChar symbol : QStringLiteral("⌘⇧⌥⌃")) EXPECT_FALSE(all.contains(symbol)) << all.toStdString();
}

// The scope picker in its three presentations, as the expanded input row shows them.
TEST_F(SearchScreenshots, TheScopePickerPresentations)
{
    model->setSearchesContent(true);
    model->setScope(FileSearchScope::all);
    model->toggleExpanded();
    const std::vector<std::tuple<int, ScopePicker::Presentation, QString>> shots{
        {700, ScopePicker::Presentation::fullTitles, QStringLiteral("full")},
        {560, ScopePicker::Presentation::shortTitles, QStringLiteral("short")},
        {470, ScopePicker::Presentation::icons, QStringLiteral("icons")}};
    for (const auto& [width, presentation, name] : shots) {
        showAt(width, 200);
        EXPECT_EQ(view->scopePicker()->presentation(), presentation) << width;
        const QRect header(0, 0, width, 12 + 54 + 10);
        save(shoot(header), QStringLiteral("scope-picker-") + name);
        expectChineseDrawn(QStringLiteral("scope-picker-") + name);
    }
}

// Folder rows (pinned, offered beside a dialog, a Finder window without access) and system
// feature rows, compact and expanded, the second row selected.
TEST_F(SearchScreenshots, FolderAndFeatureRows)
{
    for (const bool expanded : {false, true}) {
        auto* rows = new QWidget(view->resultAreaSlot());
        auto* column = new QVBoxLayout(rows);
        column->setContentsMargins(8, 6, 8, 6);
        column->setSpacing(0);
        const QString project = temp.path() + QStringLiteral("/项目");
        const std::vector<PinnedFolderRow::Fields> folders{
            {QStringLiteral("项目"), project, std::nullopt, false, false, expanded},
            {QStringLiteral("图片"), temp.path() + QStringLiteral("/图片"), DialogFolderSource::recent, false, true, expanded},
            {QStringLiteral("访达窗口"), std::nullopt, DialogFolderSource::finder, true, false, expanded}};
        for (const PinnedFolderRow::Fields& fields : folders) {
            auto* row = new PinnedFolderRow(rows);
            row->setFields(fields, {});
            column->addWidget(row);
        }
        for (std::size_t i = 0; i < 2 && i < SystemFeature::catalog().size(); ++i) {
            auto* row = new SystemFeatureRow(rows);
            row->setFeature(SystemFeature::catalog()[i], false, expanded, {});
            column->addWidget(row);
        }
        column->addStretch(1);
        view->resultArea()->hide();
        if (expanded) {
            model->toggleExpanded();
            view->resultAreaSlot()->layout()->addWidget(rows);
            showAt(700, 12 + 54 + 1 + 6 + 3 * 39 + 2 * 39 + 12 + 1 + 36 + 12);
        } else {
            compact({0, 8 + 6 + 5 * 46 + 6});
            rows->setParent(view->compactResultSlot());
            view->compactResultSlot()->layout()->addWidget(rows);
            showAt(640, 56 + 8 + 6 + 5 * 46 + 6 + 24);
        }
        const QString name = QStringLiteral("rows-folders-and-features-")
                             + (expanded ? QStringLiteral("expanded") : QStringLiteral("compact"));
        save(shoot(), name);
        expectChineseDrawn(name);
        delete rows;
    }
}

// Every result row is whole: inside the list's viewport and as high as its style says.
void expectRowsWhole(FileSearchResultList& list, const QString& where)
{
    int rows = 0;
    for (QWidget* child : list.viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible() || child->height() <= 1) continue;
        if (auto* row = qobject_cast<FileResultRow*>(child)) {
            ++rows;
            EXPECT_EQ(row->height(), row->rowStyle().height()) << where.toStdString();
        }
        EXPECT_GE(child->x(), 0) << where.toStdString();
        EXPECT_LE(child->geometry().right(), list.viewport()->width()) << where.toStdString();
    }
    EXPECT_GT(rows + 1, 0);
}

// The compact card with feature rows, file rows and the "文件内容" section with an emphasised
// snippet; a hovered row with its three buttons; the armed delete; the home list of pinned
// folders; and the folders offered beside a file dialog with a Finder window whose folder could
// not be read.
TEST_F(SearchScreenshots, TheCompactResultList)
{
    model->setSearchesContent(true);
    model->setScope(FileSearchScope::all);
    model->setQuery(QStringLiteral("蓝牙"));
    std::vector<FileSearchResult> names = fixtureResults();
    names[0].name = QStringLiteral("蓝牙耳机说明.pdf");
    answerNames({names[0], names[2], names[5]});
    sim->clock().advance(0.1);
    ASSERT_FALSE(content.searches.empty());
    content.searches.back().answer({{names[1].path, QStringLiteral("……周五讨论蓝牙耳机的预算，蓝牙键盘……"), std::nullopt}});
    compact({0, 8 + 6 + 8 * 46 + 26 + 37});
    showAt(640, 56 + 8 + 6 + 8 * 46 + 26 + 37 + 24);
    FileSearchResultList& list = *view->resultArea()->list();
    ASSERT_TRUE(model->contentStart());
    EXPECT_TRUE(list.sectionWidget(QStringLiteral("文件内容")));
    save(shoot(), QStringLiteral("list-compact-features-files-contents"));
    expectChineseDrawn(QStringLiteral("list-compact-features-files-contents"));
    expectRowsWhole(list, QStringLiteral("list-compact-features-files-contents"));

    const int firstFile = int(
        std::find_if(model->rows().begin(), model->rows().end(), [](const LauncherRow& r) { return r.fileResult() != nullptr; })
        - model->rows().begin());
    model->selection.set(firstFile + 1);
    settle();
    FileResultRow* row = list.fileRowWidget(firstFile);
    ASSERT_TRUE(row);
    row->findChild<HoverReader*>()->state().setHovered(true);
    settle();
    ASSERT_TRUE(row->showsButtons());
    ASSERT_EQ(row->buttons().size(), 3);
    save(shoot(), QStringLiteral("list-compact-hovered-buttons"));

    model->confirmingDelete = row->fields().result.path;
    settle();
    EXPECT_EQ(row->buttons()[2]->text(), QStringLiteral("确定删除"));
    save(shoot(), QStringLiteral("list-compact-armed-delete"));
    expectChineseDrawn(QStringLiteral("list-compact-armed-delete"));
    row->findChild<HoverReader*>()->state().setHovered(false);
    model->confirmingDelete = std::nullopt;

    // The home list: the pinned folders under their section title.
    model->pins.folders = {{temp.path() + QStringLiteral("/项目"), QStringLiteral("项目")},
                           {temp.path() + QStringLiteral("/图片"), QStringLiteral("图片")}};
    model->setScope(FileSearchScope::files);
    model->setQuery(QString());
    model->merge(true);
    compact({44, 8 + 6 + 26 + 2 * 46 + 6 + 37});
    showAt(640, 56 + 44 + 8 + 6 + 26 + 2 * 46 + 6 + 37 + 24);
    EXPECT_TRUE(list.sectionWidget(QStringLiteral("常用项目夹")));
    save(shoot(), QStringLiteral("list-compact-pinned-folders"));
    expectChineseDrawn(QStringLiteral("list-compact-pinned-folders"));

    // Beside a file dialog: the Finder window (its folder unknown, access denied), then the pins.
    model->prepareForShow(true, FinderSearchFolder{std::nullopt, QStringLiteral("下载"), 42});
    model->finderAccessDenied = true;
    model->merge(true);
    compact({0, 8 + 6 + 3 * 46 + 6 + 37});
    showAt(640, 56 + 8 + 6 + 3 * 46 + 6 + 37 + 24);
    ASSERT_EQ(model->rows().size(), 3u);
    save(shoot(), QStringLiteral("list-compact-dialog-folders"));
    expectChineseDrawn(QStringLiteral("list-compact-dialog-folders"));
}

// The expanded list at 1,000 wide (all four columns, the sidebar's place) and at 700 (the filters'
// place on top; folder and date).
TEST_F(SearchScreenshots, TheExpandedResultList)
{
    model->toggleExpanded();
    model->setQuery(QStringLiteral("报告"));
    std::vector<FileSearchResult> names = fixtureResults();
    names[0].name = QStringLiteral("季度报告.pdf");
    answerNames(names);
    model->selection.set(1);
    for (const auto& [width, columns, name] :
         {std::tuple(1000, FileResultColumns::all, QStringLiteral("list-expanded-1000")),
          std::tuple(700, FileResultColumns::folderAndDate, QStringLiteral("list-expanded-700"))}) {
        showAt(width, 12 + 54 + 1 + 29 + 6 + 6 * 39 + 6 + 1 + 36 + 12 + 40);
        FileSearchResultArea& area = *view->resultArea();
        EXPECT_EQ(area.listHeaders()->columns(), columns) << width;
        EXPECT_EQ(area.filterSidebarSlot()->isVisible(), width == 1000);
        save(shoot(), name);
        expectChineseDrawn(name);
        expectRowsWhole(*area.list(), name);
    }
}

// The Quick Look pane on a picture and on a PDF, in the compact card and in the expanded panel.
TEST_F(SearchScreenshots, TheQuickLookPane)
{
    model->setQuery(QStringLiteral("报告"));
    std::vector<FileSearchResult> names = fixtureResults();
    answerNames(names);
    const auto indexOf = [&](const QString& suffix) {
        for (int i = 0; i < int(model->rows().size()); ++i)
            if (model->rows()[std::size_t(i)].fileResult()->path.endsWith(suffix)) return i;
        return -1;
    };
    for (const bool expanded : {false, true}) {
        if (expanded != model->isExpanded()) model->toggleExpanded();
        for (const auto& [suffix, tag] : {std::pair(QStringLiteral("海边.png"), QStringLiteral("png")),
                                          std::pair(QStringLiteral("季度报告.pdf"), QStringLiteral("pdf"))}) {
            model->selection.set(indexOf(suffix));
            model->isPreviewing = true;
            if (expanded)
                showAt(900, 520);
            else {
                compact({0, 8 + 360});
                showAt(640, 56 + 8 + 360 + 24);
            }
            FileQuickLook* pane = view->resultArea()->quickLook();
            ASSERT_TRUE(pane);
            QuickLookView* preview = pane->previewView()->previewView();
            EXPECT_EQ(preview->kind(), tag == QStringLiteral("png") ? QuickLookView::Kind::image : QuickLookView::Kind::pdf);
            EXPECT_EQ(pane->drawsCard(), !expanded);
            const QString name = QStringLiteral("quicklook-") + tag
                                 + (expanded ? QStringLiteral("-expanded") : QStringLiteral("-compact"));
            save(shoot(), name);
            expectChineseDrawn(name);
        }
    }

    // The kinds the platform previewer shows beyond pictures and PDF files: an Office document's
    // text as the content index reads it, a folder's items, audio and video with their player.
    QuickLookView::setDocumentText(FileQuickLook::officeDocumentText());
    struct Reset {
        ~Reset() { QuickLookView::setDocumentText({}); }
    } reset;
    const QString root = temp.path();
    writeFixture(
        root + QStringLiteral("/项目/季度总结.docx"),
        zip_fixtures::archive(
            {{"word/document.xml", "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
                                   "<w:p><w:r><w:t>第一季度总结</w:t></w:r></w:p>"
                                   "<w:p><w:r><w:t>收入比去年同期增长百分之十二。</w:t></w:r></w:p>"
                                   "</w:body></w:document>"}}));
    for (const char* name : {"首页.png", "图标/a.png", "说明.txt", "草图 2.png", "草图 10.png"})
        writeFixture(root + QStringLiteral("/项目/设计稿/") + QString::fromUtf8(name), "x");
    writeFixture(root + QStringLiteral("/项目/提示音.wav"), media_fixtures::toneWav());
    writeFixture(root + QStringLiteral("/项目/演示.avi"), media_fixtures::greenBlueAvi());
    const auto result = [&](const QString& relative) {
        const QFileInfo info(root + relative);
        FileSearchResult r;
        r.path = info.absoluteFilePath();
        r.name = info.fileName();
        r.isDirectory = info.isDir();
        return r;
    };
    model->isPreviewing = false;
    if (model->isExpanded()) model->toggleExpanded();
    model->setQuery(QStringLiteral("项目"));
    answerNames({result(QStringLiteral("/项目/季度总结.docx")), result(QStringLiteral("/项目/设计稿")),
                 result(QStringLiteral("/项目/提示音.wav")), result(QStringLiteral("/项目/演示.avi"))});
    const auto waitFor = [&](const std::function<bool()>& done) {
        QDeadlineTimer deadline(15000);
        while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };
    const struct {
        const char* suffix;
        const char* tag;
        QuickLookView::Kind kind;
    } kinds[] = {{"季度总结.docx", "docx", QuickLookView::Kind::document},
                 {"设计稿", "folder", QuickLookView::Kind::folder},
                 {"提示音.wav", "audio", QuickLookView::Kind::media},
                 {"演示.avi", "video", QuickLookView::Kind::media}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.tag);
        model->selection.set(indexOf(QString::fromUtf8(k.suffix)));
        model->isPreviewing = true;
        compact({0, 8 + 360});
        showAt(640, 56 + 8 + 360 + 24);
        FileQuickLook* pane = view->resultArea()->quickLook();
        ASSERT_TRUE(pane);
        QuickLookView* preview = pane->previewView()->previewView();
        ASSERT_EQ(preview->kind(), k.kind);
        ASSERT_TRUE(waitFor([&] { return !preview->isReading(); }));
        if (k.kind == QuickLookView::Kind::document) {
            EXPECT_EQ(preview->shownText(), QStringLiteral("第一季度总结\n收入比去年同期增长百分之十二。\n"));
        }
        if (k.kind == QuickLookView::Kind::folder) {
            EXPECT_EQ(preview->listedItems(), (QStringList{"图标", "草图 2.png", "草图 10.png", "首页.png", "说明.txt"}));
        }
        if (k.kind == QuickLookView::Kind::media) {
            ASSERT_TRUE(waitFor([&] { return preview->player()->status() == MediaPlayback::Status::loaded; }));
            // Nothing plays before the user asks; then half a second in, paused.
            EXPECT_EQ(preview->player()->state(), MediaPlayback::State::stopped);
            preview->playButton()->click();
            ASSERT_TRUE(waitFor([&] { return preview->player()->position() > 500; }));
            preview->playButton()->click();
        }
        const QString name = QStringLiteral("quicklook-") + QString::fromLatin1(k.tag) + QStringLiteral("-compact");
        const QImage image = shoot();
        save(image, name);
        expectChineseDrawn(name);
        // On an X server the paused frame is on screen (the clip is green for its first second).
        if (onX11() && preview->videoWidget()) {
            const QColor middle = image.pixelColor(
                preview->videoWidget()->mapTo(window.get(), preview->videoWidget()->rect().center()));
            EXPECT_GT(middle.green(), 180);
            EXPECT_LT(middle.red(), 80);
            EXPECT_LT(middle.blue(), 80);
        }
    }
    model->isPreviewing = false;
    settle();
    EXPECT_FALSE(view->resultArea()->quickLook());
}

// The result menu opened by a right click on a folder row of the expanded list, with "打开方式".
TEST_F(SearchScreenshots, TheResultMenuOfAFolderRow)
{
    sim->simWorkspace().installDocumentApplication(
        QStringLiteral("com.example.files"),
        {QStringLiteral("/Applications/Files.app"), QStringLiteral("Files"), {}, {QStringLiteral("public.folder")}, {}});
    model->toggleExpanded();
    model->setQuery(QStringLiteral("设计"));
    answerNames(fixtureResults());
    showAt(700, 420);
    FileSearchResultList& list = *view->resultArea()->list();
    int folderRow = -1;
    for (int i = 0; i < int(model->rows().size()); ++i)
        if (model->rows()[std::size_t(i)].fileResult() && model->rows()[std::size_t(i)].fileResult()->isDirectory) folderRow = i;
    ASSERT_GE(folderRow, 0);
    FileResultRow* row = list.fileRowWidget(folderRow);
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::RightButton, {}, QPoint(120, row->height() / 2));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    QStringList titles;
    for (QAction* action : menu->actions()) titles << action->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("打开方式"))) << titles.join(QLatin1Char('|')).toStdString();
    settle();
    const QImage image = shoot();
    const QPoint at = menu->pos() - window->pos();
    QImage whole(std::max(image.width(), at.x() + menu->width()), std::max(image.height(), at.y() + menu->height()),
                 QImage::Format_ARGB32);
    whole.fill(QColor(96, 104, 118));
    QPainter painter(&whole);
    painter.drawImage(0, 0, image);
    painter.drawPixmap(at, menu->grab());
    painter.end();
    save(whole, QStringLiteral("list-result-menu-folder"));
    menu->close();
}

// The filter strip and the sidebar of the expanded panel, each filter menu open, the controls
// disabled in the system scope, and the compact file-type capsule at three widths.
TEST_F(SearchScreenshots, TheFilterControls)
{
    model->toggleExpanded();
    model->setQuery(QStringLiteral("报告"));
    answerNames(fixtureResults());
    FileSearchOptions options = model->panelOptions();
    options.kinds = {FileSearchKind::documents};
    options.size = FileSearchSize::custom;
    options.sizeBounds = FileSearchBounds{std::nullopt, 5.0 * 1048576};
    model->setPanelOptions(options);
    FileSearchLocation project;
    project.id = QUuid::createUuid();
    project.path = temp.path() + QStringLiteral("/项目");
    model->setIndexedLocations({project});

    // On top at 760: the kind, the custom size in the accent colour, the clear and move tools.
    model->setFiltersOnTop(true);
    answerNames(fixtureResults());
    showAt(760, 420);
    FileSearchPanelControls* strip = view->resultArea()->topControls();
    ASSERT_TRUE(strip && strip->isVisible());
    EXPECT_TRUE(strip->typeButton(FileSearchKind::documents)->isSelected());
    EXPECT_TRUE(strip->sizeMenu()->isActive());
    EXPECT_TRUE(strip->clearTool()->isVisible());
    EXPECT_TRUE(strip->moveTool()->isVisible());
    EXPECT_EQ(strip->height(), 35);
    save(shoot(), QStringLiteral("filters-strip"));
    expectChineseDrawn(QStringLiteral("filters-strip"));

    // Each menu open under its row, drawn into the window's picture where it shows.
    ASSERT_TRUE(model->saveFilters(QStringLiteral("本周文档")));
    settle();
    for (const auto& [row, name] : {std::pair(strip->dateMenu(), QStringLiteral("filters-menu-date")),
                                    std::pair(strip->sizeMenu(), QStringLiteral("filters-menu-size")),
                                    std::pair(strip->locationMenu(), QStringLiteral("filters-menu-location")),
                                    std::pair(strip->savedMenu(), QStringLiteral("filters-menu-saved"))}) {
        ASSERT_TRUE(row->isVisible()) << name.toStdString();
        strip->overflowStrip()->scrollArea()->ensureWidgetVisible(row, 30, 0);
        settle();
        row->trigger()->click();
        QMenu* menu = row->trigger()->openedMenu();
        ASSERT_TRUE(menu) << name.toStdString();
        settle();
        QImage image = shoot();
        const QPoint at = menu->pos() - window->pos();
        EXPECT_EQ(at.y(), row->mapTo(window.get(), QPoint(0, row->height())).y() + 3);
        QImage whole(std::max(image.width(), at.x() + menu->width()), std::max(image.height(), at.y() + menu->height()),
                     QImage::Format_ARGB32);
        whole.fill(QColor(96, 104, 118));
        QPainter painter(&whole);
        painter.drawImage(0, 0, image);
        painter.drawPixmap(at, menu->grab());
        painter.end();
        save(whole, name);
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) {
                EXPECT_LT(menu->actionGeometry(action).height(), 40) << name.toStdString();
            }
        menu->close();
        settle();
    }

    // The sidebar at 1,000: check marks, two saved sets, the one in force selected.
    model->setFilterFolder(project.path);
    ASSERT_TRUE(model->saveFilters(QStringLiteral("项目里的文档")));
    model->setFiltersOnTop(false);
    answerNames(fixtureResults());
    showAt(1000, 560);
    FileSearchPanelControls* sidebar = view->resultArea()->sideControls();
    ASSERT_TRUE(sidebar && sidebar->isVisible());
    ASSERT_EQ(sidebar->savedButtons().size(), 2u);
    EXPECT_FALSE(sidebar->savedButtons()[0]->isSelected());
    EXPECT_TRUE(sidebar->savedButtons()[1]->isSelected());
    EXPECT_TRUE(sidebar->typeButton(FileSearchKind::documents)->labelLook().checked);
    EXPECT_EQ(sidebar->width(), 198);
    save(shoot(), QStringLiteral("filters-sidebar"));
    expectChineseDrawn(QStringLiteral("filters-sidebar"));
    for (SearchFilterButton* button : sidebar->findChildren<SearchFilterButton*>())
        if (button->isVisible()) {
            EXPECT_LE(button->mapTo(sidebar, QPoint(button->width(), 0)).x(), 198 - 9);
        }

    // The system scope hides the controls in the panel; on their own they show disabled.
    model->setScope(FileSearchScope::system);
    settle();
    EXPECT_FALSE(view->resultArea()->sideControls()->isVisible());
    {
        QWidget alone(nullptr, Qt::FramelessWindowHint | Qt::Tool);
        auto* layout = new QVBoxLayout(&alone);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* controls = new FileSearchPanelControls(*model, true, true, 25, &alone);
        layout->addWidget(controls);
        alone.setGeometry(200, 80, 900, 35);
        alone.show();
        settle();
        controls->refresh();
        EXPECT_FALSE(controls->isEnabled());
        EXPECT_FALSE(controls->dateMenu()->trigger()->isEnabled());
        QImage image(alone.size() + QSize(24, 24), QImage::Format_ARGB32);
        image.fill(QColor(236, 236, 236));
        QPainter painter(&image);
        painter.drawPixmap(12, 12, alone.grab());
        painter.end();
        save(image, QStringLiteral("filters-system-disabled"));
    }
    model->setScope(FileSearchScope::files);
    model->setFilterFolder(std::nullopt);

    // The compact capsule: with symbols, without, and scrolling with the right arrow while hovered.
    model->toggleExpanded();
    model->clearPanelFilters();
    model->toggleFileKind(FileSearchKind::images, true);
    compact({44, 0});
    FileSearchTypeCapsule* capsule = view->typeCapsule();
    showAt(900, 124);
    ASSERT_TRUE(capsule->isVisible());
    const int ideal = capsule->sizeHint().width();
    const int plain = capsule->chip(FileSearchTypeCapsule::Shown::withoutSymbols, FileSearchKind::any)
                          ->parentWidget()
                          ->sizeHint()
                          .width()
                      + 24;
    for (const auto& [width, shown, name] :
         {std::tuple(ideal + 24, FileSearchTypeCapsule::Shown::withSymbols, QStringLiteral("capsule-symbols")),
          std::tuple(plain + 24, FileSearchTypeCapsule::Shown::withoutSymbols, QStringLiteral("capsule-no-symbols")),
          std::tuple(420, FileSearchTypeCapsule::Shown::scrolling, QStringLiteral("capsule-scrolling"))}) {
        showAt(width, 124);
        EXPECT_EQ(capsule->width(), width - 24) << name.toStdString();
        EXPECT_EQ(capsule->shown(), shown) << name.toStdString();
        EXPECT_EQ(capsule->chip(shown, FileSearchKind::images)->height(), 26);
        if (shown == FileSearchTypeCapsule::Shown::scrolling) {
            FileSearchOverflowStrip* overflow = capsule->overflowStrip();
            overflow->scroller().hovering = true;
            overflow->finishAnimation();
            settle();
            EXPECT_TRUE(overflow->rightArrow()->isVisible());
            EXPECT_FALSE(overflow->leftArrow()->isVisible());
            EXPECT_EQ(overflow->fadeWidth(), 32);
        }
        save(shoot(), name);
        expectChineseDrawn(name);
    }
}

// The same shots on an X server of its own (Xvfb with openbox) with the xcb platform: the real X11
// window grabbed from the server into build/screenshots/search/x11/.
TEST(SearchScreenshotsOnX11, TheHarnessRunsOnARealXServer)
{
    QString why;
    const std::unique_ptr<XServer> server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);

    QProcess harness;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server->display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    harness.setProcessEnvironment(environment);
    harness.setProcessChannelMode(QProcess::MergedChannels);
    harness.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=SearchScreenshots.*:LinuxSearchScreenshots.*")});
    ASSERT_TRUE(harness.waitForFinished(300'000));
    const QByteArray output = harness.readAll();
    ASSERT_EQ(harness.exitStatus(), QProcess::NormalExit) << output.toStdString();
    ASSERT_EQ(harness.exitCode(), 0) << output.toStdString();
    ASSERT_TRUE(output.contains("[  PASSED  ] 11 tests")) << output.toStdString();

    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/search/x11"));
    for (const QString& name : searchShotNames) {
        const QFileInfo shot(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        EXPECT_TRUE(shot.exists() && shot.lastModified() >= started) << name.toStdString();
    }
}
