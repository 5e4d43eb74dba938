#include "Shared/UI/KeyHint.h"

#include "Platform/DesktopKeys.h"
#include "Shared/UI/Theme.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>

namespace {

QLabel* keyHintLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::secondaryLabel(parent->palette()));
    label->setPalette(palette);
    return label;
}

}  // namespace

KeyHint::KeyHint(const QString& macKey, const QString& action, QWidget* parent) : QWidget(parent)
{
    const QString key = DesktopKeys::current().text(macKey);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    m_cap = keyHintLabel(key, Theme::systemFont(10, QFont::Medium), this);
    m_cap->setAlignment(Qt::AlignCenter);
    m_cap->setMinimumSize(18, 17);
    m_cap->setContentsMargins(5, 0, 5, 0);
    QColor fill = Theme::primaryLabel(palette());
    fill.setAlphaF(0.08f);
    m_cap->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1,%2,%3,%4); border-radius: 4px; }")
                             .arg(fill.red())
                             .arg(fill.green())
                             .arg(fill.blue())
                             .arg(fill.alphaF()));
    m_action = keyHintLabel(action, Theme::systemFont(11), this);
    row->addWidget(m_cap);
    row->addWidget(m_action);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setProperty("keyHint", key + QLatin1Char(' ') + action);
}

QString KeyHint::key() const { return m_cap->text(); }
QString KeyHint::action() const { return m_action->text(); }

void KeyHint::setTexts(const QString& macKey, const QString& action)
{
    const QString key = DesktopKeys::current().text(macKey);
    if (m_cap->text() != key) m_cap->setText(key);
    if (m_action->text() != action) m_action->setText(action);
    setProperty("keyHint", key + QLatin1Char(' ') + action);
}
