#pragma once

#include <QPointer>
#include <QWidget>
#include <QWindow>

// The floating window of the incoming-files notice: 340 × 96, frameless, at the floating level,
// on every desktop, and never the focus window, so that showing it or clicking its buttons leaves
// the keyboard with the application in front. Hiding only takes it off the screen.
class ToastPanel final : public QWidget {
public:
    static constexpr int width = 340;
    static constexpr int height = 96;
    // The radius of the card's rounded corners.
    static constexpr double cornerRadius = 12;

    ToastPanel();

    // Makes `view` the panel's content, filling it; the view never changes the panel's size.
    void setContent(QWidget* view);
    QWidget* content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content = nullptr;
    QPointer<QWindow> m_previousFocus;
};
