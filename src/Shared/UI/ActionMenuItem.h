#pragma once

#include <QAction>
#include <QString>

#include <functional>
#include <optional>

// A menu item that runs a handler each time it is chosen. The menus of the search panel and of
// pinned pictures are made of these, built when the menu opens, each handler capturing what it
// acts on.
//
// The title is shown literally: it may be outside text (a file name, an application's name), so a
// "&" stays an ampersand rather than marking a mnemonic, and a tab stays a space rather than
// starting a shortcut column. Menus never read their titles as markup.
class ActionMenuItem : public QAction {
public:
    // `title` is already localised by the caller; `symbol` names a symbol image for the item
    // (none: no image, which a caller may set afterwards).
    ActionMenuItem(const QString& title, const std::optional<QString>& symbol, std::function<void()> handler,
                   QObject* parent = nullptr);

    // The item's action: calls the handler once.
    void run();

    // `title` as a menu item shows it literally.
    static QString literalText(const QString& title);

private:
    std::function<void()> m_handler;
};
