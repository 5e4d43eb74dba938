#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>
#include <optional>

class HoverReader;

// The rounded action button of the scrolling capture's panels and of the long-image editor: the
// title as given (callers pass it localised), an optional symbol before it, the filled accent look
// when primary and the chip look otherwise. It keeps its natural size, is at least 30 points high,
// and is drawn at 0.45 opacity while disabled (also when its container is). A click runs the
// action once.
class CaptureActionButton : public QAbstractButton {
    Q_OBJECT
public:
    CaptureActionButton(const QString& title, std::optional<QString> symbol, bool primary, std::function<void()> action,
                        QWidget* parent = nullptr);

    bool isPrimary() const { return m_primary; }
    const std::optional<QString>& symbol() const { return m_symbol; }
    void setTitle(const QString& title);
    // The opacity the whole button is drawn at.
    double drawnOpacity() const { return isEnabled() ? 1.0 : 0.45; }
    HoverReader& hoverReader() const { return *m_hover; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QFont labelFont() const;

    std::optional<QString> m_symbol;
    bool m_primary;
    std::function<void()> m_action;
    HoverReader* m_hover;
};
