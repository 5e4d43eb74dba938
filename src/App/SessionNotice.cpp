#include "App/SessionNotice.h"

#include "Base/Log.h"
#include "Platform/SessionAbilities.h"
#include "Platform/UserDefaults.h"
#include "Shared/Localization.h"
#include "Shared/SessionAbilityText.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

QString SessionNotice::shownKey(const QString& noticeKey) { return QStringLiteral("SessionNoticeShown.") + noticeKey; }

std::unique_ptr<QDialog> SessionNotice::makeWindow(const SessionAbilities& abilities)
{
    auto window = std::make_unique<QDialog>();
    window->setObjectName(QStringLiteral("SessionNotice"));
    window->setWindowTitle(L("Tovrane 在这个会话里能做什么"));
    auto* layout = new QVBoxLayout(window.get());
    auto* heading = new QLabel(
        L("这是 %@ 会话。合成器和桌面门户允许的事 Tovrane 照常做，不允许的不提供：", SessionAbilityText::sessionName(abilities)));
    heading->setWordWrap(true);
    layout->addWidget(heading);

    auto* table = new QTableWidget(int(abilities.rows.size()), 3);
    table->setObjectName(QStringLiteral("SessionNoticeTable"));
    table->setHorizontalHeaderLabels({L("功能"), L("这里"), L("说明")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setWordWrap(true);
    int row = 0;
    for (const SessionAbilities::Row& r : abilities.rows) {
        table->setItem(row, 0, new QTableWidgetItem(SessionAbilityText::name(r.ability)));
        auto* verdict = new QTableWidgetItem(SessionAbilityText::verdict(r));
        verdict->setForeground(r.allowed ? QColor(0x1E, 0x8E, 0x3E) : QColor(0xC5, 0x22, 0x1F));
        table->setItem(row, 1, verdict);
        table->setItem(row, 2, new QTableWidgetItem(SessionAbilityText::detail(r)));
        ++row;
    }
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    table->setColumnWidth(2, 420);
    table->resizeRowsToContents();
    layout->addWidget(table);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setText(L("知道了"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, window.get(), &QDialog::accept);
    layout->addWidget(buttons);
    window->resize(760, 130 + 34 * int(abilities.rows.size()));
    return window;
}

bool SessionNotice::atLaunch(const SessionAbilities& abilities, UserDefaults& defaults, bool testRun)
{
    if (!abilities.limited) return false;
    Log::app().notice(SessionAbilityText::summaryLine(abilities));
    const QString key = shownKey(abilities.noticeKey);
    if (testRun || defaults.boolean(key).value_or(false)) return false;
    defaults.setBool(key, true);
    QDialog* window = makeWindow(abilities).release();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->raise();
    window->activateWindow();
    Log::app().notice(QStringLiteral("已显示本会话能做什么的说明"));
    return true;
}
