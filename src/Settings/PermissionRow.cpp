#include "Settings/PermissionRow.h"

#include "Shared/AppState.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/Theme.h"

#include <QEvent>
#include <QPushButton>

PermissionRow::PermissionRow(const QString& symbol, const QString& title, const QString& detail, bool granted,
                             const QString& actionTitle, std::function<void()> request, QWidget* parent)
    : SymbolDetailRow(title, detail, parent), m_symbolName(symbol), m_granted(granted)
{
    m_mark = greenMark(L("已授权"), this);
    addTrailing(m_mark);
    m_button = new QPushButton(actionTitle, this);
    m_button->setAutoDefault(false);
    m_button->setDefault(true);  // the prominent look
    m_button->setFont(Theme::callout());
    nativeButtonHover(m_button, ControlSize::small);
    addTrailing(m_button);
    connect(m_button, &QPushButton::clicked, this, [request = std::move(request)] {
        if (request) request();
    });
    applyLook();
}

void PermissionRow::setActionTitle(const QString& title)
{
    if (m_button->text() != title) m_button->setText(title);
}

void PermissionRow::setGranted(bool granted)
{
    if (granted == m_granted) return;
    m_granted = granted;
    applyLook();
}

void PermissionRow::applyLook()
{
    const QColor color = m_granted ? Theme::secondaryLabel(palette()) : Theme::tint(Theme::Tint::orange, palette());
    setSymbol(m_symbolName, color);
    m_mark->setVisible(m_granted);
    m_button->setVisible(!m_granted);
}

void PermissionRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) applyLook();
    SymbolDetailRow::changeEvent(event);
}

PasteboardPermissionRow::PasteboardPermissionRow(AppState& state, std::function<void()> startGuide, QWidget* parent)
    : PermissionRow(QStringLiteral("doc.on.clipboard"), L("读取剪贴板"), L("记录剪贴板历史，复制时不再每次弹出询问"),
                    state.pasteboardAccess.value() == PasteboardAccess::Status::allowed, L("去授权"), std::move(startGuide),
                    parent),
      m_state(state)
{
    refresh();
}

void PasteboardPermissionRow::refresh()
{
    const PasteboardAccess::Status status = m_state.pasteboardAccess.value();
    setDetail(status == PasteboardAccess::Status::denied ? L("已被拒绝。请在“粘贴”设置里把 Tovrane 改成“始终允许”")
                                                         : L("记录剪贴板历史，复制时不再每次弹出询问"));
    setGranted(status == PasteboardAccess::Status::allowed);
}
