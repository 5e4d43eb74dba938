// The clipboard page in the real settings window over the real clipboard controller and a history
// in a temporary folder: what history off leaves usable, the opening hint, the shortcut checks,
// the pickers, the saved count and clearing, the privacy texts, the permission rows, backup and
// restore with scripted dialogs, the message line on the fake clock and one operation at a time.

#include "Clipboard/Controller/ClipboardController.h"
#include "Clipboard/Front/ItemBuilders.h"
#include "ClipboardStore/ClipboardStore.h"
#include "ClipboardStore/StoreTestSupport.h"
#include "Platform/Alerts.h"
#include "Platform/Host.h"
#include "Platform/HostServices.h"
#include "Platform/OpenFileChooser.h"
#include "Platform/SaveChooser.h"
#include "Platform/Sim/SimRawInput.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Settings/ClipboardSettings.h"
#include "Settings/ExcludedAppsEditor.h"
#include "Settings/PermissionRow.h"
#include "Settings/SettingsPageKit.h"
#include "SettingsPageFixture.h"
#include "Shared/Config/WinModifiers.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/InfoRow.h"
#include "Shared/UI/SettingsPageHeader.h"
#include "support/FakeClipboardSync.h"
#include "support/TempFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScopeGuard>
#include <QPushButton>
#include <QRegularExpression>

#include <zip.h>

namespace {

bool writeZip(const QString& path, const std::vector<std::pair<std::string, QByteArray>>& entries)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) return false;
    for (const auto& [name, data] : entries) {
        zip_source_t* source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_RAW) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

class ClipboardSettingsTest : public SettingsPageTest {
protected:
    ClipboardSettingsTest()
    {
        auto store = std::make_unique<ClipboardStore>(temp.file(QStringLiteral("Clipboard")));
        history = store.get();
        clipboard = std::make_unique<ClipboardController>(config, std::move(store), sim->sharedPasteboard(),
                                                          std::make_unique<FakeClipboardSyncService>(),
                                                          ClipboardController::Options{});
        controller = std::make_unique<SettingsWindowController>(config, *state, clipboard.get());
        controller->startPermissionGuide = [this](SettingsPermission kind) { guides.push_back(kind); };
    }
    ~ClipboardSettingsTest() override
    {
        controller.reset();
        clipboard.reset();
    }

    ClipboardSettings* page() { return open<ClipboardSettings>(SettingsTab::clipboard); }
    void setItems(std::vector<ClipboardItem> items)
    {
        ClipboardStoreTestAccess::change(*history, std::move(items));
        settle();
    }
    static std::vector<ClipboardItem> texts(int count, int pinned = 0, int grouped = 0)
    {
        std::vector<ClipboardItem> items;
        for (int i = 0; i < count; ++i) {
            ClipboardItem item = makeTextItem(QStringLiteral("text %1").arg(i));
            item.pinned = i < pinned;
            if (i >= pinned && i < pinned + grouped) item.groupID = QUuid::createUuid();
            items.push_back(item);
        }
        return items;
    }
    // Spins the event loop until `done`, for results that come back from the backup queue.
    bool waitFor(const std::function<bool()>& done)
    {
        QDeadlineTimer deadline(60'000);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        settle();
        return true;
    }
    QStringList takeMessages()
    {
        settle();
        QStringList texts;
        for (QMessageBox* box : controller->window()->findChildren<QMessageBox*>()) {
            texts << box->text();
            box->done(0);
            delete box;
        }
        return texts;
    }
    template <typename T>
    T& scripted()
    {
        using Base = std::conditional_t<std::is_same_v<T, ScriptedSaveChooser>, SaveChooser,
                                        std::conditional_t<std::is_same_v<T, ScriptedOpenFileChooser>, OpenFileChooser, Alerts>>;
        return static_cast<T&>(*sim->services().service<Base>([] { return std::make_shared<T>(); }));
    }
    QString historyFile() const { return history->directory() + QStringLiteral("/history.json"); }

    TempFolder temp;
    ClipboardStore* history = nullptr;
    std::unique_ptr<ClipboardController> clipboard;
};

TEST_F(ClipboardSettingsTest, WithHistoryOffOnlyTheShortcutRowTwoPrivacyAndTheDataActionsWork)
{
    state->pasteboardAccess.set(PasteboardAccess::Status::needsSetup);
    setItems(texts(2));
    ClipboardSettings* p = page();
    EXPECT_TRUE(p->permissionSection()->isVisible()) << "history on, access missing";
    click(p->enabledSwitch());
    ASSERT_FALSE(stored().clipboard.enabled);
    EXPECT_EQ(p->header()->subtitleLabel()->text(), QStringLiteral("开启后，复制的内容会保存在这台 Mac 上。"));
    EXPECT_FALSE(p->permissionSection()->isVisible()) << "no pasteboard row while history is off";
    for (SettingsFormSection* section : {p->recordingSection(), p->pastingSection(), p->sharingSection()})
        EXPECT_FALSE(section->isEnabled());
    EXPECT_FALSE(p->openShortcutRow()->isEnabled());
    EXPECT_FALSE(p->excludedApps()->isEnabled());
    EXPECT_EQ(p->enabledSwitch()->accessibleName(), QStringLiteral("记录剪贴板历史"));

    const AppConfig before = stored();
    click(p->recordingSection()->findChildren<SettingsSwitchRow*>().front()->toggle());
    click(p->sharingSection()->findChildren<SettingsSwitchRow*>().front()->toggle());
    click(p->excludedApps()->addButton());
    EXPECT_EQ(stored(), before);

    activate();
    click(p->pastePlainShortcut()->recorder());
    QTest::keyClick(p->pastePlainShortcut()->recorder(), Qt::Key_F5);
    settle();
    EXPECT_EQ(stored().clipboard.pastePlainShortcut, (WinShortcut{96, 0}));
    EXPECT_TRUE(p->privacyRow()->isEnabled());
    for (QPushButton* button : {p->exportButton(), p->restoreButton(), p->revealButton(), p->clearButton()})
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    click(p->revealButton());
    EXPECT_EQ(sim->simWorkspace().revealedSelections(), (QList<QList<QUrl>>{{QUrl::fromLocalFile(history->directory())}}));
}

TEST_F(ClipboardSettingsTest, TheOpeningHintAndTheOpenShortcutRow)
{
    ClipboardSettings* p = page();
    const auto hint = [&] { return p->header()->subtitleLabel()->text(); };
    EXPECT_EQ(hint(), QStringLiteral("从 Tovrane 菜单栏 › 快捷操作选择“打开剪贴板历史”。")) << "a permission is missing";
    state->accessibilityGranted.set(true);
    state->inputMonitoringGranted.set(true);
    state->eventTapRunning.set(true);
    settle();
    EXPECT_EQ(hint(), QStringLiteral("Mac 键盘按 ⌥ Option+V，Windows 键盘按 Win+V。"));
    config.editConfig([](AppConfig& c) { c.keyboard.enabled = false; });
    settle();
    EXPECT_EQ(hint(), QStringLiteral("从 Tovrane 菜单栏 › 快捷操作选择“打开剪贴板历史”。")) << "remapping off";

    QLabel* detail = p->openShortcutLabel()->detailLabel();
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->isVisible());
    EXPECT_FALSE(p->openShortcut()->clear()->isVisible());
    activate();
    click(p->openShortcut()->recorder());
    QTest::keyClick(p->openShortcut()->recorder(), Qt::Key_V, Qt::MetaModifier | Qt::ShiftModifier);
    settle();
    const WinShortcut recorded{9, WinModifiers::ctrl | WinModifiers::shift};
    EXPECT_EQ(stored().clipboard.openShortcut, recorded);
    EXPECT_EQ(hint(), QStringLiteral("按 Ctrl+Shift+V 呼出剪贴板历史。"));
    EXPECT_TRUE(p->openShortcut()->clear()->isVisible());
    EXPECT_FALSE(detail->isVisible());
    click(p->openShortcut()->clear());
    EXPECT_FALSE(stored().clipboard.openShortcut.has_value());
    EXPECT_TRUE(detail->isVisible());
}

// A combination the desktop or another program keeps for itself never reaches the program: the
// hint says so, for Win+V as for a recorded shortcut, and where else the history opens from.
TEST_F(ClipboardSettingsTest, TheOpeningHintSaysWhenAnotherProgramHoldsTheShortcut)
{
    ClipboardSettings* p = page();
    const auto hint = [&] { return p->header()->subtitleLabel()->text(); };
    state->accessibilityGranted.set(true);
    state->inputMonitoringGranted.set(true);
    state->eventTapRunning.set(true);
    auto& raw = static_cast<SimRawInput&>(Host::current().rawInput());
    const auto key = [](std::int64_t modifiers) {
        return RawInput::KeyCombination{9, SideButtons::flags(modifiers, KeyboardLayoutKind::windows)};
    };
    raw.setTakenByAnotherClient({key(WinModifiers::win)});
    const auto cleanUp = qScopeGuard([&] { raw.setTakenByAnotherClient({}); });
    const QString taken = QStringLiteral(
        "%1 已被别的程序占用，按它打不开剪贴板历史：在下面录一个别的快捷键，或从 Tovrane 菜单栏 › "
        "快捷操作选择“打开剪贴板历史”。");

    const struct {
        const char* name;
        std::optional<WinShortcut> recorded;
        bool remapping;
        QString expected;
    } cases[] = {
        {"Win+V, held elsewhere", std::nullopt, true, taken.arg(QStringLiteral("Win+V"))},
        {"Win+V with remapping off: not offered, so not said", std::nullopt, false,
         QStringLiteral("从 Tovrane 菜单栏 › 快捷操作选择“打开剪贴板历史”。")},
        {"a recorded shortcut no one else holds", WinShortcut{9, WinModifiers::ctrl | WinModifiers::shift}, true,
         QStringLiteral("按 Ctrl+Shift+V 呼出剪贴板历史。")},
        {"a recorded shortcut held elsewhere, remapping off", WinShortcut{9, WinModifiers::win}, false,
         taken.arg(QStringLiteral("Win+V"))},
    };
    const auto check = [&](const auto& c) {
        config.editConfig([&](AppConfig& a) {
            a.clipboard.openShortcut = c.recorded;
            a.keyboard.enabled = c.remapping;
        });
        settle();
        EXPECT_EQ(hint(), c.expected);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }

    // A desktop that keeps the Super key alone for itself takes every Win combination, Win+V too;
    // a shortcut without Win still arrives.
    raw.setTakenByAnotherClient({});
    raw.setCommandKeyHeldByAnotherProgram(true);
    const auto released = qScopeGuard([&] { raw.setCommandKeyHeldByAnotherProgram(false); });
    for (const auto& c : {cases[0], cases[2]}) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

TEST_F(ClipboardSettingsTest, ADuplicateOrAPlainLetterIsRefusedAndNothingStored)
{
    config.editConfig([](AppConfig& c) {
        c.clipboard.openShortcut = WinShortcut{9, WinModifiers::ctrl | WinModifiers::shift};
        c.clipboard.pastePlainShortcut = WinShortcut{96, 0};
    });
    FrontAppTracker::shared().keyboardLayout.write(KeyboardLayoutKind::windows);
    ClipboardSettings* p = page();
    activate();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString message;
    } cases[] = {
        {Qt::Key_V, Qt::MetaModifier | Qt::ShiftModifier, QStringLiteral("两个剪贴板操作需要不同的快捷键。")},
        {Qt::Key_V, {}, QStringLiteral("请使用带修饰键的组合或功能键。")},
        {Qt::Key_V, Qt::ShiftModifier, QStringLiteral("请使用带修饰键的组合或功能键。")},
    };
    for (const auto& c : cases) {
        click(p->pastePlainShortcut()->recorder());
        QTest::keyClick(p->pastePlainShortcut()->recorder(), c.key, c.modifiers);
        EXPECT_EQ(takeMessages(), QStringList{c.message});
        EXPECT_EQ(stored().clipboard.pastePlainShortcut, (WinShortcut{96, 0}));
    }
}

TEST_F(ClipboardSettingsTest, AStoredCountThatIsNoOptionLeavesThePickerEmptyUntilAPick)
{
    config.editConfig([](AppConfig& c) {
        c.clipboard.maxItems = 300;
        c.clipboard.maxDays = 30;
    });
    ClipboardSettings* p = page();
    QComboBox* items = p->maxItemsPicker()->picker();
    EXPECT_EQ(items->currentIndex(), -1);
    EXPECT_EQ(items->itemText(0), QStringLiteral("50 条"));
    EXPECT_EQ(items->count(), 5);
    EXPECT_EQ(p->maxDaysPicker()->picker()->currentText(), QStringLiteral("30 天"));
    click(p->recordingSection()->findChildren<SettingsSwitchRow*>().front()->toggle());  // another change
    EXPECT_EQ(stored().clipboard.maxItems, 300);
    EXPECT_EQ(items->currentIndex(), -1);
    items->setFocus();
    QTest::keyClick(items, Qt::Key_End);
    settle();
    EXPECT_EQ(stored().clipboard.maxItems, 1000);
    QTest::keyClick(p->maxDaysPicker()->picker(), Qt::Key_Home);
    p->maxDaysPicker()->picker()->setFocus();
    QTest::keyClick(p->maxDaysPicker()->picker(), Qt::Key_Home);
    settle();
    EXPECT_EQ(stored().clipboard.maxDays, 0);
    EXPECT_EQ(p->maxDaysPicker()->picker()->currentText(), QStringLiteral("不限"));
}

TEST_F(ClipboardSettingsTest, TheSavedCountAndWhetherAnythingCanBeCleared)
{
    ClipboardSettings* p = page();
    EXPECT_EQ(p->savedCount()->text(), QStringLiteral("0 条"));
    EXPECT_FALSE(p->clearButton()->isEnabled());
    setItems(texts(3, 2, 1));
    EXPECT_EQ(p->savedCount()->text(), QStringLiteral("3 条，其中固定 2 条"));
    EXPECT_FALSE(p->clearButton()->isEnabled()) << "only pinned and grouped items";
    setItems(texts(12, 3));
    EXPECT_EQ(p->savedCount()->text(), QStringLiteral("12 条，其中固定 3 条"));
    EXPECT_TRUE(p->clearButton()->isEnabled());
}

TEST_F(ClipboardSettingsTest, ClearingAsksAndKeepsExactlyThePinnedAndGroupedItems)
{
    const std::vector<ClipboardItem> items = texts(6, 2, 2);
    setItems(items);
    ClipboardSettings* p = page();
    auto& alerts = scripted<ScriptedAlerts>();
    alerts.answer(1);
    click(p->clearButton());
    EXPECT_EQ(history->items().size(), 6u) << "取消 changes nothing";
    ASSERT_EQ(alerts.requests().size(), 1u);
    EXPECT_EQ(alerts.requests()[0].message, QStringLiteral("清空剪贴板历史？"));
    EXPECT_EQ(alerts.requests()[0].informativeText, QStringLiteral("固定和分组里的条目会保留。清空后不能恢复。"));
    EXPECT_EQ(alerts.requests()[0].buttons, (QStringList{QStringLiteral("清空"), QStringLiteral("取消")}));
    EXPECT_EQ(alerts.requests()[0].destructiveButton, 0);

    alerts.answer(0);
    click(p->clearButton());
    std::vector<QUuid> kept;
    for (const ClipboardItem& item : history->items()) kept.push_back(item.id);
    EXPECT_EQ(kept, (std::vector<QUuid>{items[0].id, items[1].id, items[2].id, items[3].id}));
    EXPECT_FALSE(p->messageLine()->isVisible()) << "no message";
    EXPECT_FALSE(p->clearButton()->isEnabled());
}

TEST_F(ClipboardSettingsTest, TurningSharingOnSwitchesThePrivacyTextsAtOnce)
{
    ClipboardSettings* p = page();
    EXPECT_EQ(p->privacyRow()->titleLabel()->text(), QStringLiteral("只保存在这台电脑上"));
    EXPECT_EQ(p->privacyRow()->detailLabel()->text(),
              QStringLiteral("不联网，不需要账号。密码管理器标记为隐藏的内容与排除应用都不会记录。"));
    click(p->sharingSection()->findChildren<SettingsSwitchRow*>().front()->toggle());
    ASSERT_TRUE(stored().clipboard.sync.enabled);
    EXPECT_EQ(p->privacyRow()->titleLabel()->text(), QStringLiteral("仅在你的设备间端到端加密传输"));
    EXPECT_EQ(p->privacyRow()->detailLabel()->text(),
              QStringLiteral("不经过第三方服务器，不需要账号。密码管理器标记为隐藏的内容永远不会记录或同步。"));
    EXPECT_EQ(p->anchoredWidget(SettingsItem::ID::clipboardSyncEnabled),
              p->sharingSection()->findChildren<SettingsSwitchRow*>().front());
}

TEST_F(ClipboardSettingsTest, ThePasteboardRowFollowsTheAccessStateAndStartsTheGuide)
{
    state->pasteboardAccess.set(PasteboardAccess::Status::allowed);
    ClipboardSettings* p = page();
    PasteboardPermissionRow* row = p->permissionRow();
    EXPECT_FALSE(p->permissionSection()->isVisible());
    EXPECT_TRUE(row->granted());
    EXPECT_FALSE(row->requestButton()->isVisibleTo(row)) << "a granted row has no button";
    EXPECT_TRUE(row->grantedMark()->isVisibleTo(row));

    const QString usual = QStringLiteral("记录剪贴板历史，复制时不再每次弹出询问");
    state->pasteboardAccess.set(PasteboardAccess::Status::needsSetup);
    settle();
    EXPECT_TRUE(p->permissionSection()->isVisible());
    EXPECT_EQ(row->detailLabel()->text(), usual);
    EXPECT_TRUE(row->requestButton()->isVisible());
    EXPECT_EQ(row->requestButton()->text(), QStringLiteral("去授权"));
    EXPECT_FALSE(row->grantedMark()->isVisible());
    const QImage icon = row->symbolLabel()->pixmap().toImage();
    QColor drawn;
    for (int y = 0; y < icon.height() && !drawn.isValid(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            if (icon.pixelColor(x, y).alpha() == 255) {
                drawn = icon.pixelColor(x, y);
                break;
            }
    EXPECT_EQ(drawn.rgb(), Theme::tint(Theme::Tint::orange, row->palette()).rgb()) << "orange while missing";

    state->pasteboardAccess.set(PasteboardAccess::Status::denied);
    settle();
    EXPECT_EQ(row->detailLabel()->text(), QStringLiteral("已被拒绝。请在“粘贴”设置里把 Tovrane 改成“始终允许”"));
    click(row->requestButton());
    EXPECT_EQ(guides, std::vector<SettingsPermission>{SettingsPermission::pasteboard});
}

TEST(PermissionRowTest, ALongDetailWrapsAndTheButtonStaysCentred)
{
    SimHost::Scope sim;
    const QString detail = QStringLiteral("这是一段很长的说明文字，").repeated(12);
    PermissionRow row(QStringLiteral("doc.on.clipboard"), QStringLiteral("标题"), detail, false, QStringLiteral("去授权"), {});
    row.resize(420, row.heightForWidth(420) > 0 ? row.heightForWidth(420) : row.sizeHint().height());
    row.show();
    row.layout()->activate();
    EXPECT_TRUE(row.detailLabel()->wordWrap());
    EXPECT_GT(row.detailLabel()->height(), 3 * row.detailLabel()->fontMetrics().height()) << "the detail takes several lines";
    EXPECT_LE(row.detailLabel()->geometry().right(), row.requestButton()->geometry().left());
    EXPECT_NEAR(row.requestButton()->geometry().center().y(), row.rect().center().y(), 2);
}

TEST_F(ClipboardSettingsTest, ExportWritesTheHistoryFlushedBeforeTheDialogAndRevealsTheArchive)
{
    setItems(texts(3));
    ClipboardSettings* p = page();
    auto& saves = scripted<ScriptedSaveChooser>();
    const QString archive = temp.file(QStringLiteral("备份.zip"));
    saves.answer(archive);
    click(p->exportButton());
    ASSERT_TRUE(waitFor([&] { return p->messageLine()->isVisible(); }));
    EXPECT_EQ(p->messageLine()->text(), QStringLiteral("已导出备份（3 条记录）"));
    EXPECT_TRUE(QFile::exists(archive));
    EXPECT_EQ(sim->simWorkspace().revealedSelections(), (QList<QList<QUrl>>{{QUrl::fromLocalFile(archive)}}));
    ASSERT_EQ(saves.requests().size(), 1u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Tovrane-clipboard-\\d{4}-\\d\\d-\\d\\d \\d{6}\\.zip$"))
                    .match(saves.requests()[0].proposedName)
                    .hasMatch())
        << saves.requests()[0].proposedName.toStdString();
    EXPECT_EQ(saves.requests()[0].extension, QStringLiteral("zip"));

    // A second export, cancelled in its dialog: the pending save has happened all the same.
    setItems(texts(5));
    ASSERT_TRUE(history->saveScheduled());
    saves.answer(std::nullopt);
    click(p->exportButton());
    EXPECT_FALSE(history->saveScheduled());
    EXPECT_TRUE(fileBytes(historyFile()).contains("text 4"));
    EXPECT_EQ(sim->simWorkspace().revealedSelections().size(), 1);
}

TEST_F(ClipboardSettingsTest, RestoreReplacesTheHistoryOrLeavesItByteForByte)
{
    setItems(texts(3));
    ClipboardSettings* p = page();
    const QString archive = temp.file(QStringLiteral("backup.zip"));
    scripted<ScriptedSaveChooser>().answer(archive);
    click(p->exportButton());
    ASSERT_TRUE(waitFor([&] { return p->messageLine()->isVisible(); }));
    setItems(texts(7));
    EXPECT_EQ(p->savedCount()->text(), QStringLiteral("7 条"));

    auto& opens = scripted<ScriptedOpenFileChooser>();
    auto& alerts = scripted<ScriptedAlerts>();
    // "取消" in the alert changes nothing.
    opens.answer(archive);
    alerts.answer(1);
    click(p->restoreButton());
    EXPECT_EQ(history->items().size(), 7u);
    ASSERT_EQ(alerts.requests().size(), 1u);
    EXPECT_EQ(alerts.requests()[0].message, QStringLiteral("还原剪贴板备份？"));
    EXPECT_EQ(alerts.requests()[0].buttons, (QStringList{QStringLiteral("还原"), QStringLiteral("取消")}));
    EXPECT_EQ(alerts.requests()[0].destructiveButton, 0);
    EXPECT_EQ(opens.requests()[0].extensions, QStringList{QStringLiteral("zip")});

    // Archives that are refused leave the files as they were.
    const QString notZip = temp.file(QStringLiteral("not.zip"));
    QFile bad(notZip);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("plain text");
    bad.close();
    const QString extra = temp.file(QStringLiteral("extra.zip"));
    ASSERT_TRUE(writeZip(extra, {{"history.json", "[]"}, {"notes.txt", "x"}}));
    const QString broken = temp.file(QStringLiteral("broken.zip"));
    ASSERT_TRUE(writeZip(broken, {{"history.json", "{not json"}}));
    click(p->exportButton());  // nothing answered: cancelled, but the history is written first
    const QByteArray before = fileBytes(historyFile());
    const struct {
        QString archive;
        QString message;
    } refused[] = {
        {notZip, QStringLiteral("备份文件无效或已损坏")},
        {extra, QStringLiteral("备份文件包含不受支持的内容")},
        {broken, QStringLiteral("无法读取备份里的剪贴板历史")},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.message.toStdString());
        opens.answer(r.archive);
        alerts.answer(0);
        click(p->restoreButton());
        ASSERT_TRUE(waitFor([&] { return p->messageLine()->text() == r.message; }));
        EXPECT_EQ(fileBytes(historyFile()), before);
        EXPECT_EQ(history->items().size(), 7u);
    }

    opens.answer(archive);
    alerts.answer(0);
    click(p->restoreButton());
    ASSERT_TRUE(waitFor([&] { return p->messageLine()->text() == QStringLiteral("已还原 3 条记录"); }));
    EXPECT_EQ(history->items().size(), 3u);
    EXPECT_EQ(p->savedCount()->text(), QStringLiteral("3 条"));
}

TEST_F(ClipboardSettingsTest, AMessageGoesAfterFiveSecondsAndANewerOneGetsItsOwnFive)
{
    ClipboardSettings* p = page();
    ClipboardSettingsUIState* ui = ClipboardSettingsUIState::of(controller->window()->view());
    ui->show(QStringLiteral("A"));
    settle();
    EXPECT_EQ(p->messageLine()->text(), QStringLiteral("A"));
    sim->clock().advance(3);
    ui->show(QStringLiteral("B"));
    settle();
    EXPECT_EQ(p->messageLine()->text(), QStringLiteral("B")) << "replaced at once";
    sim->clock().advance(2.5);
    settle();
    EXPECT_TRUE(p->messageLine()->isVisible()) << "the first message's timer leaves the second alone";
    EXPECT_EQ(ui->backupMessage.value(), QStringLiteral("B"));
    sim->clock().advance(2.5);
    settle();
    EXPECT_FALSE(ui->backupMessage.value().has_value());
    EXPECT_FALSE(p->messageLine()->isVisible());
}

TEST_F(ClipboardSettingsTest, WhileAnOperationRunsNeitherCanBeStartedFromThePage)
{
    setItems(texts(3));
    ClipboardSettings* p = page();
    const QString archive = temp.file(QStringLiteral("backup.zip"));
    scripted<ScriptedSaveChooser>().answer(archive);
    scripted<ScriptedOpenFileChooser>().answer(archive);
    // No event is handled between the clicks, so the export's result cannot have arrived: both
    // buttons wait for it, and the restore does not start.
    QTest::mouseClick(p->exportButton(), Qt::LeftButton);
    EXPECT_FALSE(p->exportButton()->isEnabled());
    EXPECT_FALSE(p->restoreButton()->isEnabled());
    QTest::mouseClick(p->restoreButton(), Qt::LeftButton);
    EXPECT_TRUE(scripted<ScriptedOpenFileChooser>().requests().empty());
    ASSERT_TRUE(waitFor([&] { return p->messageLine()->isVisible(); }));
    EXPECT_TRUE(p->exportButton()->isEnabled());
    EXPECT_TRUE(p->restoreButton()->isEnabled());

    // A result that arrives after the page was left still enables the buttons of the next one.
    setItems(texts(8));
    scripted<ScriptedAlerts>().answer(0);
    click(p->restoreButton());
    controller->selection().tab.set(SettingsTab::keyboard);
    ClipboardSettingsUIState* ui = ClipboardSettingsUIState::of(controller->window()->view());
    ASSERT_TRUE(waitFor([&] { return !ui->operationRunning.value(); }));
    EXPECT_EQ(history->items().size(), 3u) << "the history ends as the restored archive's";
    p = page();
    EXPECT_TRUE(p->restoreButton()->isEnabled());
    EXPECT_EQ(p->messageLine()->text(), QStringLiteral("已还原 3 条记录"));
}
