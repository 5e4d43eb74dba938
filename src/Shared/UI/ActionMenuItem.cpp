#include "Shared/UI/ActionMenuItem.h"

#include "Shared/UI/Symbol.h"

#include <QAction>
#include <QString>

#include <optional>
#include <utility>

namespace {
constexpr double kMenuSymbolSize = 16;
}

ActionMenuItem::ActionMenuItem(const QString& title, const std::optional<QString>& symbol, std::function<void()> handler,
                               QObject* parent)
    : QAction(parent), m_handler(std::move(handler))
{
    setText(literalText(title));
    connect(this, &QAction::triggered, this, [this] { run(); });
    if (symbol) setIcon(Symbol::icon(*symbol, kMenuSymbolSize));
}

void ActionMenuItem::run()
{
    if (m_handler) m_handler();
}

QString ActionMenuItem::literalText(const QString& title)
{
    QString text = title;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}
