// The result menus as a reviewer sees them: the menu of a file, of a folder, over a file dialog,
// the open-with submenu and the menu of a pinned folder, written as PNGs into
// build/screenshots/search/ (build/screenshots/search/x11/ when run with the xcb platform).

#include "FileSearch/Panel/FileContextMenu.h"
#include "FileSearch/Panel/FileSearchModel.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/UserDefaults.h"
#include "Shared/UI/Symbol.h"
#include "support/FakeContentIndex.h"
#include "support/FakeFileIndex.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSet>

#include <QSize>
#include <gtest/gtest.h>

namespace {

QString menuShotFolder()
{
    QString path = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/search"));
    if (QGuiApplication::platformName() == QLatin1String("xcb")) path += QStringLiteral("/x11");
    QDir().mkpath(path);
    return path;
}

// The menu drawn as it shows, on a desktop-grey ground.
QImage shootMenu(QMenu& menu)
{
    menu.popup(QPoint(40, 40));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const QPixmap drawn = menu.grab();
    QImage image(drawn.size() + QSize(24, 24), QImage::Format_ARGB32);
    image.fill(QColor(96, 104, 118));
    QPainter painter(&image);
    painter.drawPixmap(12, 12, drawn);
    painter.end();
    menu.hide();
    return image;
}

void saveMenuShot(const QImage& image, const QString& name)
{
    ASSERT_TRUE(image.save(menuShotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
    EXPECT_GE(image.width(), 120) << name.toStdString();
    EXPECT_GE(image.height(), 40) << name.toStdString();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 16) << name.toStdString() << " looks blank";
}

}  // namespace

class SearchMenuScreenshots : public ::testing::Test {
protected:
    SearchMenuScreenshots()
    {
        QDir(temp.path()).mkpath(QStringLiteral("项目/设计稿"));
        QFile file(temp.file(QStringLiteral("项目/会议纪要.txt")));
        file.open(QIODevice::WriteOnly);
        file.write("纪要\n");
        for (const auto& [id, name] : {std::pair{"com.example.ten", "Editor 10"}, std::pair{"com.example.two", "Editor 2"}})
            sim->simWorkspace().installDocumentApplication(
                QString::fromLatin1(id), {QStringLiteral("/Applications/") + QString::fromLatin1(name) + QStringLiteral(".app"),
                                          QString::fromLatin1(name),
                                          {},
                                          {QStringLiteral("public.text")},
                                          {}});
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        model->setIsShown(true);
    }
    ~SearchMenuScreenshots() override { Symbol::setFolder(QString()); }

    FileSearchResult result(const QString& relative, bool folder) const
    {
        FileSearchResult r;
        r.path = temp.file(relative);
        r.name = relative.section(QLatin1Char('/'), -1);
        r.isDirectory = folder;
        r.canSearchInside = folder;
        return r;
    }

    SimHost::Scope sim;
    TempFolder temp;
    MemoryUserDefaults defaults;
    FakeFileIndex index;
    FakeContentIndex content;
    std::unique_ptr<FileSearchModel> model = std::make_unique<FileSearchModel>(index, content, &defaults);
};

TEST_F(SearchMenuScreenshots, TheResultMenus)
{
    const FileSearchResult text = result(QStringLiteral("项目/会议纪要.txt"), false);
    const FileSearchResult folder = result(QStringLiteral("项目/设计稿"), true);
    model->setQuery(QStringLiteral("项目"));
    index.searches.back().answer(FileNameSearch::Page{{text, folder}, std::nullopt});

    std::unique_ptr<QMenu> menu = model->contextMenu(text);
    ASSERT_TRUE(menu);
    saveMenuShot(shootMenu(*menu), QStringLiteral("menu-file"));
    QMenu* openWith = nullptr;
    for (QAction* action : menu->actions())
        if (action->menu()) openWith = action->menu();
    ASSERT_TRUE(openWith);
    saveMenuShot(shootMenu(*openWith), QStringLiteral("menu-open-with"));

    menu = model->contextMenu(folder);
    saveMenuShot(shootMenu(*menu), QStringLiteral("menu-folder"));

    model->inFileDialog = true;
    menu = model->contextMenu(text);
    saveMenuShot(shootMenu(*menu), QStringLiteral("menu-file-in-dialog"));
    model->inFileDialog = false;

    model->pins.folders = {{folder.path, folder.name}};
    model->setQuery(QString());
    menu = model->contextMenu(PinnedSearchFolder{folder.path, folder.name});
    ASSERT_TRUE(menu);
    saveMenuShot(shootMenu(*menu), QStringLiteral("menu-pinned-folder"));
}
