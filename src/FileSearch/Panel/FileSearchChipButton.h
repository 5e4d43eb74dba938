#pragma once

#include "Shared/UI/ButtonStyles.h"

#include <QString>

#include <functional>
#include <optional>

// The small labelled chip of the search panel's folder line, footer and paging: a symbol, the
// title when shown and the key in the secondary colour when shown, 4 apart, in the caption style,
// padded 7 left and right, at least 26 × 23, on a chip of radius 6. The help text is the title
// followed by two spaces and the key when there is one, whether or not the key is drawn.
class FileSearchChipButton : public StyledButton {
    Q_OBJECT
public:
    struct Content {
        QString title;
        std::optional<QString> key;
        QString symbol;
        bool showKey = false;
        bool showTitle = true;
        bool operator==(const Content&) const = default;
    };

    explicit FileSearchChipButton(QWidget* parent = nullptr);

    // The key is given as a Mac names it ("⌘Y") and kept by the desktop's name for it (DesktopKeys).
    void setContent(const Content& content);
    const Content& content() const { return m_content; }
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    // The help text for a title and an optional key.
    static QString helpText(const QString& title, const std::optional<QString>& key);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool drawsKey() const { return m_content.showKey && m_content.key; }
    Content m_content;
    std::function<void()> m_action;
};
