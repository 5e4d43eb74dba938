#include "Settings/DesktopBindingRow.h"

#include "Platform/HostServices.h"
#include "Platform/SessionAbilities.h"
#include "Shared/DesktopBinding.h"
#include "Shared/Localization.h"
#include "Shared/SessionAbilityText.h"
#include "Shared/UI/InfoRow.h"
#include "Shared/UI/Theme.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

DesktopBindingRow::DesktopBindingRow(std::function<std::optional<WinShortcut>()> keys, QString actionSwitch, QWidget* parent)
    : QWidget(parent), m_keys(std::move(keys)), m_switch(std::move(actionSwitch))
{
    setObjectName(QStringLiteral("DesktopBindingRow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(2);
    auto* caption = new QLabel(L("这个会话的全局按键归桌面管：在桌面的键盘设置里加上这一条"), this);
    caption->setFont(Theme::callout());
    caption->setWordWrap(true);
    QPalette dim = caption->palette();
    dim.setColor(QPalette::WindowText, Theme::secondaryLabel(palette()));
    caption->setPalette(dim);
    layout->addWidget(caption);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_label->setWordWrap(true);
    QFont mono = Theme::callout();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    m_label->setFont(mono);
    layout->addWidget(m_label);
    refresh();
}

bool DesktopBindingRow::wanted()
{
    const SessionAbilities& abilities = *HostServices::current().service<SessionAbilities>();
    const SessionAbilities::Row* row = abilities.row(SessionAbilities::Ability::shortcuts);
    return abilities.limited && row && row->reason == SessionAbilities::Reason::desktopBinding;
}

void DesktopBindingRow::refresh()
{
    const SessionAbilities& abilities = *HostServices::current().service<SessionAbilities>();
    const QString command = DesktopBinding::command(QCoreApplication::applicationFilePath(), m_switch);
    const QString line = DesktopBinding::text(abilities.binding, m_keys ? m_keys() : std::nullopt, command);
    if (m_label->text() != line) m_label->setText(line);
}

QString DesktopBindingRow::text() const { return m_label->text(); }

InfoRow* sessionLimitRow(SessionAbilities::Ability ability, QWidget* parent)
{
    const SessionAbilities& abilities = *HostServices::current().service<SessionAbilities>();
    if (abilities.allows(ability)) return nullptr;
    auto* row = new InfoRow(QStringLiteral("exclamationmark.triangle.fill"),
                            L("%@上不可用：%@", SessionAbilityText::sessionName(abilities), SessionAbilityText::name(ability)),
                            SessionAbilityText::whyNot(abilities, ability), parent);
    row->setObjectName(QStringLiteral("SessionLimitRow"));
    return row;
}
