#include "Platform/Alerts.h"
#include "Platform/DialogStartFolder.h"
#include "Platform/Host.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/ApplicationChooser.h"
#include "Platform/FolderChooser.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/OpenFileChooser.h"
#include "Platform/SaveChooser.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPointer.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/Pointer.h"
#include "Platform/WindowLevel.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

TEST(SaveChooserTest, AddsTheTypesExtensionOnlyWhenTheUserLeftItOut)
{
    const struct {
        const char* typed;
        const char* extension;
        const char* chosen;
    } rows[] = {
        {"/tmp/shot", "png", "/tmp/shot.png"},
        {"/tmp/shot.png", "png", "/tmp/shot.png"},
        {"/tmp/shot.PNG", "png", "/tmp/shot.PNG"},
        {"/tmp/shot.jpg", "png", "/tmp/shot.jpg.png"},
        {"/tmp/a.png/shot", "png", "/tmp/a.png/shot.png"},
        {"/tmp/.png", "png", "/tmp/.png.png"},
        {"/tmp/备份 1", "tovraneclip", "/tmp/备份 1.tovraneclip"},
        {"/tmp/notes.txt", "", "/tmp/notes.txt"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        ScriptedSaveChooser chooser;
        chooser.answer(QString::fromUtf8(row.typed));
        const auto chosen = chooser.chooseSave(
            {QStringLiteral("存储"), {}, QStringLiteral("shot"), QString::fromUtf8(row.extension), {}});
        EXPECT_EQ(chosen, QString::fromUtf8(row.chosen));
    }
}

TEST(SaveChooserTest, RecordsTheRequestAndCancelsOnceTheAnswersRunOut)
{
    ScriptedSaveChooser chooser;
    chooser.answer(std::nullopt);
    chooser.answer(QString());
    const SaveChooser::Options options{QStringLiteral("导出"), QStringLiteral("导出备份"), QStringLiteral("剪贴板.zip"),
                                       QStringLiteral("zip"), QStringLiteral("/home/u/Desktop")};
    EXPECT_FALSE(chooser.chooseSave(options));  // cancelled
    EXPECT_FALSE(chooser.chooseSave(options));  // an empty name is no choice
    EXPECT_FALSE(chooser.chooseSave(options));  // nothing queued
    ASSERT_EQ(chooser.requests().size(), 3u);
    EXPECT_EQ(chooser.requests()[0].proposedName, QStringLiteral("剪贴板.zip"));
    EXPECT_EQ(chooser.requests()[0].extension, QStringLiteral("zip"));
    EXPECT_EQ(chooser.requests()[0].startingFolder, QStringLiteral("/home/u/Desktop"));
}

TEST(FolderChooserTest, TheScriptedChooserRecordsTheStartingFolderAndTheNewFolderFlag)
{
    ScriptedFolderChooser chooser;
    chooser.answer(QStringLiteral("/srv/nas"));
    FolderChooser& asked = chooser;
    EXPECT_EQ(asked.chooseFolder({QStringLiteral("选择"), QStringLiteral("添加位置"), QStringLiteral("/srv"), false}),
              QStringLiteral("/srv/nas"));
    EXPECT_FALSE(asked.chooseFolder(QStringLiteral("选择"), QString()));
    ASSERT_EQ(chooser.requests().size(), 2u);
    EXPECT_EQ(chooser.requests()[0].startingFolder, QStringLiteral("/srv"));
    EXPECT_FALSE(chooser.requests()[0].canCreateFolders);
    EXPECT_FALSE(chooser.requests()[1].startingFolder);
    EXPECT_TRUE(chooser.requests()[1].canCreateFolders);
}

TEST(OpenFileChooserTest, AFileOfNoneOfTheTypesIsNoChoice)
{
    ScriptedOpenFileChooser chooser;
    for (const char* path : {"/tmp/backup.zip", "/tmp/BACKUP.ZIP", "/tmp/backup.zip.txt", "/tmp/zip", "/tmp/.zip"})
        chooser.answer(QString::fromUtf8(path));
    const OpenFileChooser::Options options{QStringLiteral("打开"), {}, {QStringLiteral("zip"), QStringLiteral("json")}, {}};
    EXPECT_EQ(chooser.chooseFile(options), QStringLiteral("/tmp/backup.zip"));
    EXPECT_EQ(chooser.chooseFile(options), QStringLiteral("/tmp/BACKUP.ZIP"));
    EXPECT_FALSE(chooser.chooseFile(options));
    EXPECT_FALSE(chooser.chooseFile(options));
    EXPECT_FALSE(chooser.chooseFile(options));
    EXPECT_FALSE(chooser.chooseFile(options));  // nothing queued
    EXPECT_EQ(chooser.requests().size(), 6u);
    EXPECT_EQ(chooser.requests()[0].extensions, (QStringList{QStringLiteral("zip"), QStringLiteral("json")}));
    EXPECT_TRUE(OpenFileChooser::isOfType(QStringLiteral("/tmp/anything"), {}));
}

TEST(AlertsTest, TheScriptedAlertAnswersInOrderThenEscape)
{
    ScriptedAlerts alerts;
    alerts.answer(0);
    const Alerts::Alert alert{QStringLiteral("清空剪贴板历史？"),
                              QStringLiteral("此操作不能撤销。"),
                              {QStringLiteral("清空"), QStringLiteral("取消")},
                              0};
    EXPECT_EQ(alerts.run(alert), 0);
    EXPECT_EQ(alerts.run(alert), 1);  // Escape: the last
    EXPECT_EQ(alerts.run({QStringLiteral("完成"), {}, {}, {}}), 0);
    ASSERT_EQ(alerts.requests().size(), 3u);
    EXPECT_EQ(alerts.requests()[0].informativeText, QStringLiteral("此操作不能撤销。"));
    EXPECT_EQ(alerts.requests()[0].destructiveButton, 0);
}

namespace {

// Acts on the alert once it is shown (the modal loop runs the queued call).
void onAlert(std::function<void(QMessageBox&)> act)
{
    QTimer::singleShot(0, qApp, [act = std::move(act)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        act(*box);
    });
}

QStringList buttonTitles(const QMessageBox& box)
{
    QList<QAbstractButton*> buttons = box.buttons();
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
    QStringList titles;
    for (QAbstractButton* button : buttons) titles.append(button->text());
    return titles;
}

}  // namespace

TEST(AlertsTest, TheDialogShowsTheButtonsInOrderAndAnswersTheirIndex)
{
    const Alerts::Alert alert{QStringLiteral("删除这 3 个设备？"),
                              QStringLiteral("它们需要重新配对。"),
                              {QStringLiteral("删除"), QStringLiteral("保留"), QStringLiteral("取消")},
                              0};
    DialogAlerts alerts;
    QStringList shown;
    QString destructive;
    onAlert([&](QMessageBox& box) {
        shown = buttonTitles(box);
        EXPECT_EQ(box.text(), alert.message);
        EXPECT_EQ(box.informativeText(), alert.informativeText);
        if (auto* marked = box.findChild<QPushButton*>(QStringLiteral("destructive"))) destructive = marked->text();
        for (QAbstractButton* button : box.buttons())
            if (button->text() == QStringLiteral("保留")) button->click();
    });
    EXPECT_EQ(alerts.run(alert), 1);
    EXPECT_EQ(shown, alert.buttons);
    EXPECT_EQ(destructive, QStringLiteral("删除"));

    onAlert([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_EQ(alerts.run(alert), 2);
    onAlert([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
    EXPECT_EQ(alerts.run(alert), 0);  // the first is the default
}

TEST(AlertsTest, TheScriptedAlertAnswersFieldsAndParentsAndBeginsWithoutBlocking)
{
    ScriptedAlerts alerts;
    QWidget parent;
    Alerts::Alert alert{QStringLiteral("保存当前筛选"), {}, {QStringLiteral("保存"), QStringLiteral("取消")}, {}};
    alert.fields = {Alerts::Field{QStringLiteral("筛选名称"), QStringLiteral("旧名"), 240}};
    alerts.answer(0, {QStringLiteral("新名")});
    EXPECT_EQ(alerts.run(alert, &parent), (Alerts::Answer{0, {QStringLiteral("新名")}}));
    // Run out: Escape, with the fields as they were.
    EXPECT_EQ(alerts.run(alert, nullptr), (Alerts::Answer{1, {QStringLiteral("旧名")}}));
    ASSERT_EQ(alerts.parents().size(), 2u);
    EXPECT_EQ(alerts.parents()[0], &parent);
    EXPECT_EQ(alerts.parents()[1], nullptr);

    std::optional<Alerts::Answer> answered, cancelledAnswer;
    alerts.answer(0);
    alerts.begin(alert, &parent, [&](Alerts::Answer a) { answered = a; });
    const std::shared_ptr<Alerts::Handle> cancelled = alerts.begin(alert, &parent,
                                                                   [&](Alerts::Answer a) { cancelledAnswer = a; });
    EXPECT_FALSE(answered);  // never inside the call
    cancelled->cancel();
    QCoreApplication::processEvents();
    EXPECT_EQ(answered, (Alerts::Answer{0, {QStringLiteral("旧名")}}));
    EXPECT_FALSE(cancelledAnswer);
    EXPECT_EQ(alerts.requests().size(), 4u);
}

TEST(AlertsTest, TheDialogWithFieldsShowsPlainTextsAndAnswersTheTypedTexts)
{
    Alerts::Alert alert{QStringLiteral("<b>自定义大小</b>"),
                        QStringLiteral("可以只填写其中一项。"),
                        {QStringLiteral("应用筛选"), QStringLiteral("取消")},
                        {}};
    alert.fields = {Alerts::Field{QStringLiteral("最小大小（MB）"), QStringLiteral("1"), 245},
                    Alerts::Field{QStringLiteral("最大大小（MB）"), QString(), 245}};
    alert.accessoryText = QStringLiteral("note");
    DialogAlerts alerts;
    QStringList labels, placeholders;
    QTimer::singleShot(0, qApp, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            labels.append(label->text());
        }
        const QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>();
        ASSERT_EQ(fields.size(), 2);
        for (QLineEdit* field : fields) placeholders.append(field->placeholderText());
        fields[1]->setText(QStringLiteral("5"));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(alerts.run(alert, nullptr), (Alerts::Answer{1, {QStringLiteral("1"), QStringLiteral("5")}}));
    EXPECT_EQ(labels, (QStringList{alert.message, alert.informativeText, QStringLiteral("note")}));
    EXPECT_EQ(placeholders, (QStringList{QStringLiteral("最小大小（MB）"), QStringLiteral("最大大小（MB）")}));

    QTimer::singleShot(0, qApp, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(alerts.run(alert, nullptr).button, 0);  // the first is the default
}

TEST(ApplicationChooserTest, TheScriptedPanelAnswersOnlyWithApplicationsItLists)
{
    ScriptedApplicationChooser chooser;
    chooser.answer({QStringLiteral("/Applications/Notes.app"), QStringLiteral("/Applications/Mail.app")});
    chooser.offer(QStringList{QStringLiteral("/Applications/Notes.app")});
    chooser.answer({QStringLiteral("/Applications/Notes.app"), QStringLiteral("/tmp/Other.app")});
    chooser.offer(std::nullopt);
    EXPECT_EQ(chooser.chooseApplications({QStringLiteral("添加"), {}}),
              (std::vector<QString>{QStringLiteral("/Applications/Notes.app"), QStringLiteral("/Applications/Mail.app")}));
    chooser.offer(QStringList{QStringLiteral("/Applications/Notes.app")});
    EXPECT_EQ(chooser.chooseApplications({QStringLiteral("添加"), {}}),
              (std::vector<QString>{QStringLiteral("/Applications/Notes.app")}));
    EXPECT_TRUE(chooser.chooseApplications({}).empty());  // cancelled
    EXPECT_EQ(chooser.requests().size(), 3u);
}

TEST(ApplicationIdentifierTest, TheSimulatedWorkspaceAnswersTheBundlesIdentifier)
{
    SimHost::Scope sim;
    sim->simWorkspace().installApplication(QStringLiteral("com.example.notes"),
                                           {QStringLiteral("/Applications/Notes.app"), QStringLiteral("Notes"), {}});
    Workspace& workspace = sim->host().workspace();
    EXPECT_EQ(workspace.applicationIdentifier(QStringLiteral("/Applications/Notes.app")), QStringLiteral("com.example.notes"));
    EXPECT_EQ(workspace.applicationIdentifier(QStringLiteral("/Applications/Notes.app/")), QStringLiteral("com.example.notes"));
    EXPECT_FALSE(workspace.applicationIdentifier(QStringLiteral("/Applications/Mail.app")));
}

TEST(ApplicationIdentifierTest, OnLinuxOnlyApplicationEntriesInTheApplicationsFoldersHaveOne)
{
    const QString root = TestPaths::fixtures() + QStringLiteral("/applications");
    const auto workspace = makeLinuxWorkspace(std::make_shared<SimDesktop>(), {root + QStringLiteral("/share")});
    const QString apps = root + QStringLiteral("/share/applications/");
    const struct {
        QString path;
        std::optional<QString> id;
    } rows[] = {
        {apps + QStringLiteral("tovedit.desktop"), QStringLiteral("tovedit")},
        {apps + QStringLiteral("kde/tovview.desktop"), QStringLiteral("kde-tovview")},
        {apps + QStringLiteral("kde/../tovedit.desktop"), QStringLiteral("tovedit")},
        {apps + QStringLiteral("tovlink.desktop"), std::nullopt},  // a link, not an application
        {apps + QStringLiteral("tovgone.desktop"), std::nullopt},  // hidden: deleted
        {apps + QStringLiteral("tovbroken.desktop"), std::nullopt},  // no entry group
        {apps + QStringLiteral("tovmissing.desktop"), std::nullopt},
        {apps + QStringLiteral("README.txt"), std::nullopt},
        {root + QStringLiteral("/elsewhere/tovedit.desktop"), std::nullopt},  // outside the folders
        {root + QStringLiteral("/share/applications-old/tovedit.desktop"), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        EXPECT_EQ(workspace->applicationIdentifier(row.path), row.id);
    }
}

TEST(ApplicationChooserTest, TheDesktopDialogOpensOnTheApplicationsFoldersAndAnswersThePickedEntries)
{
    const QString root = TestPaths::fixtures() + QStringLiteral("/applications");
    const QString apps = root + QStringLiteral("/share/applications");
    DialogApplicationChooser chooser({apps, root + QStringLiteral("/missing/applications")});
    QString shownFolder;
    QStringList filters;
    QTimer::singleShot(0, qApp, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownFolder = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("\"tovedit.desktop\" \"tovlink.desktop\""));
        static_cast<QDialog*>(dialog)->accept();  // as the confirming button does
    });
    const std::vector<QString> chosen = chooser.chooseApplications({QStringLiteral("添加"), QStringLiteral("选择应用程序")});
    EXPECT_EQ(shownFolder, apps);
    EXPECT_EQ(filters, QStringList{QStringLiteral("*.desktop")});
    ASSERT_EQ(chosen.size(), 2u);
    // What the workspace makes of the picks: only the application entry has an identifier.
    const auto workspace = makeLinuxWorkspace(std::make_shared<SimDesktop>(), {root + QStringLiteral("/share")});
    EXPECT_EQ(workspace->applicationIdentifier(chosen[0]), QStringLiteral("tovedit"));
    EXPECT_FALSE(workspace->applicationIdentifier(chosen[1]));
}

TEST(SaveChooserTest, TheDesktopDialogProposesTheNameInTheStartingFolder)
{
    SimHost::Scope sim;
    const QString folder = TestPaths::fixtures() + QStringLiteral("/applications/elsewhere");
    DialogSaveChooser chooser;
    QString proposed;
    QString shownFolder;
    QTimer::singleShot(0, qApp, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownFolder = dialog->directory().absolutePath();
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        proposed = name->text();
        name->setText(QStringLiteral("剪贴板备份"));
        static_cast<QDialog*>(dialog)->accept();
    });
    const auto chosen = chooser.chooseSave(
        {QStringLiteral("导出"), QString(), QStringLiteral("备份.zip"), QStringLiteral("zip"), folder});
    EXPECT_EQ(proposed, QStringLiteral("备份.zip"));
    EXPECT_EQ(shownFolder, folder);
    EXPECT_EQ(chosen, folder + QStringLiteral("/剪贴板备份.zip"));
}

// The save dialog that does not wait: it stays open without blocking, offers PNG only, and answers
// once, with the typed name given its extension, or with nothing when cancelled.
// A dialog that floats at a level over a parent window gets its own window, and only that: the
// parent's content stays painted and laid out by the parent (a native child of its own would keep
// a stale picture of the panel under it).
TEST(AlertsTest, ADialogAtALevelOverAWindowLeavesTheWindowsContentToIt)
{
    const struct {
        const char* name;
        std::function<std::function<void()>(QWidget& parent)> open;  // opens the dialog; the answer closes it
    } rows[] = {
        {"alert",
         [](QWidget& parent) -> std::function<void()> {
             Alerts::Alert alert{QStringLiteral("无法打开“蓝牙”"), {}, {QStringLiteral("好")}, {}};
             alert.level = 102;
             auto alerts = std::make_shared<DialogAlerts>();
             auto handle = alerts->begin(alert, &parent, [](Alerts::Answer) {});
             return [alerts, handle] { handle->cancel(); };
         }},
        {"alert with a field",
         [](QWidget& parent) -> std::function<void()> {
             Alerts::Alert alert{QStringLiteral("保存当前筛选"), {}, {QStringLiteral("保存"), QStringLiteral("取消")}, {}};
             alert.fields = {Alerts::Field{QStringLiteral("筛选名称"), QString(), 240}};
             alert.level = 102;
             auto alerts = std::make_shared<DialogAlerts>();
             auto handle = alerts->begin(alert, &parent, [](Alerts::Answer) {});
             return [alerts, handle] { handle->cancel(); };
         }},
        {"save dialog",
         [](QWidget& parent) -> std::function<void()> {
             SaveChooser::Request request;
             request.proposedName = QStringLiteral("截图.png");
             request.level = 102;
             request.parent = &parent;
             auto chooser = std::make_shared<DialogSaveChooser>();
             auto pending = chooser->begin(request, [](std::optional<QString>) {});
             return [chooser, pending] { pending->cancel(); };
         }},
    };
    SimHost::Scope sim;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget parent(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        auto* content = new QWidget(&parent);
        parent.resize(300, 120);
        parent.show();
        const std::function<void()> close = row.open(parent);
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != &parent && w->isVisible() && w->parentWidget() == &parent) dialog = w;
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->windowHandle(), nullptr);
        EXPECT_EQ(WindowLevel::of(*dialog->windowHandle()), 102);
        EXPECT_FALSE(content->testAttribute(Qt::WA_NativeWindow));
        EXPECT_EQ(content->internalWinId(), WId(0));
        close();
        QApplication::processEvents();
        // A widget added later is the parent's too.
        auto* later = new QWidget(&parent);
        later->show();
        EXPECT_EQ(later->internalWinId(), WId(0));
    }
}

TEST(SaveChooserTest, TheDialogWithoutWaitingAnswersOnceWithTheChosenPathOrNothing)
{
    SimHost::Scope sim;
    TempFolder folder;
    DialogSaveChooser chooser;
    std::vector<std::optional<QString>> answers;
    SaveChooser::Request request;
    request.proposedName = QStringLiteral("截图 1.png");
    request.extension = QStringLiteral("png");
    const auto pending = chooser.begin(request, [&](std::optional<QString> path) { answers.push_back(path); });
    QFileDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("PNG (*.png)")});
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("png"));
    EXPECT_TRUE(answers.empty()) << "nothing answered while the dialog is open";
    dialog->setDirectory(folder.path());
    dialog->selectFile(folder.file(QStringLiteral("shot")));
    static_cast<QDialog*>(dialog)->accept();
    QApplication::processEvents();
    pending->cancel();  // after the answer: nothing more
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], folder.file(QStringLiteral("shot.png")));

    const auto second = chooser.begin(request, [&](std::optional<QString> path) { answers.push_back(path); });
    second->cancel();
    QApplication::processEvents();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], std::nullopt);
}

namespace {

// The file dialog shown now, if any.
QFileDialog* shownFileDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// Runs with `folder` as the process's working directory.
struct WorkingIn {
    explicit WorkingIn(const QString& folder) : before(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~WorkingIn() { QDir::setCurrent(before); }
    QString before;
};

}  // namespace

// A dialog asked for no folder opens where the last one was confirmed, else in the home folder,
// never in the folder the program runs in; a folder asked for that exists comes first.
TEST(FileDialogTest, ADialogOpensInTheAskedTheRememberedOrTheHomeFolderNeverTheWorkingOne)
{
    SimHost::Scope sim;
    TempFolder working, pictures;
    WorkingIn in(working.path());
    ASSERT_NE(QDir::homePath(), working.path());
    DialogSaveChooser chooser;
    SaveChooser::Request request;
    request.proposedName = QStringLiteral("截图 1.png");
    request.extension = QStringLiteral("png");

    auto pending = chooser.begin(request, [](std::optional<QString>) {});
    ASSERT_TRUE(shownFileDialog());
    EXPECT_EQ(shownFileDialog()->directory().absolutePath(), QDir::homePath());
    // Confirmed in another folder: the next one opens there, also after a restart (user defaults).
    shownFileDialog()->setDirectory(pictures.path());
    shownFileDialog()->selectFile(pictures.file(QStringLiteral("shot")));
    static_cast<QDialog*>(shownFileDialog())->accept();
    QApplication::processEvents();
    EXPECT_EQ(sim->defaults().string(DialogStartFolder::rememberedKey()), pictures.path());
    pending = chooser.begin(request, [](std::optional<QString>) {});
    ASSERT_TRUE(shownFileDialog());
    EXPECT_EQ(shownFileDialog()->directory().absolutePath(), pictures.path());
    pending->cancel();
    QApplication::processEvents();

    EXPECT_EQ(DialogStartFolder::resolve(working.path()), working.path());
    EXPECT_EQ(DialogStartFolder::resolve(QStringLiteral("/no/such/folder")), pictures.path());
    EXPECT_EQ(DialogStartFolder::resolve(QStringLiteral("relative")), pictures.path());
    sim->defaults().setString(DialogStartFolder::rememberedKey(), QStringLiteral("/no/such/folder"));
    EXPECT_EQ(DialogStartFolder::resolve(std::nullopt), QDir::homePath());
}

TEST(SaveChooserTest, TheScriptedDialogStaysOpenUntilTheTestAnswersIt)
{
    ScriptedSaveChooser chooser;
    std::vector<std::optional<QString>> answers;
    SaveChooser::Request request;
    request.proposedName = QStringLiteral("a.png");
    request.extension = QStringLiteral("png");
    chooser.begin(request, [&](std::optional<QString> path) { answers.push_back(path); });
    const auto second = chooser.begin(request, [&](std::optional<QString> path) { answers.push_back(path); });
    EXPECT_EQ(chooser.openCount(), 2);
    EXPECT_TRUE(chooser.finish(QStringLiteral("/tmp/b")));
    second->cancel();
    EXPECT_FALSE(chooser.finish(QStringLiteral("/tmp/c")));
    EXPECT_EQ(answers, (std::vector<std::optional<QString>>{QStringLiteral("/tmp/b.png"), std::nullopt}));
    EXPECT_EQ(chooser.asked().size(), 2u);
}

TEST(PointerTest, TheSimulatedPointerWarpsOrFailsWithTheScriptedCode)
{
    SimHost::Scope host;
    EXPECT_EQ(host->host().pointer().warp(Point{40, 50}), 0);
    EXPECT_EQ(host->host().pointer().location(), (Point{40, 50}));
    host->simPointer().setWarpFailure(1001);
    EXPECT_EQ(host->host().pointer().warp(Point{1, 2}), 1001);
    EXPECT_EQ(host->host().pointer().location(), (Point{40, 50}));
}
