#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class CaptureActionButton;
class CaptureImageViewport;
class QFrame;
class QLabel;
class QKeyEvent;
class QResizeEvent;

// The result preview of a scrolling capture: the tall image in a viewport, a divider, and a footer
// with the notice (when there is one), the image's size in pixels and the actions Annotate, Pin,
// Save and Copy, always in that order. The footer takes the first arrangement that fits its width:
// one row, the size above the action strip, or the size above the edit group above the export
// group. Return copies. It owns nothing beyond its views; every action is the owner's callback.
class ScrollCapturePreview : public QWidget {
    Q_OBJECT
public:
    enum class Arrangement { row, twoLevels, threeLevels };

    struct Actions {
        std::function<void()> edit;
        std::function<void()> copy;
        std::function<void()> save;
        std::function<void()> pin;
    };

    ScrollCapturePreview(QImage image, std::optional<QString> message, double position,
                         std::function<void(CaptureImageViewport*)> attach, Actions actions, QWidget* parent = nullptr);

    CaptureImageViewport* imageArea() const { return m_imageArea; }
    QLabel* notice() const { return m_noticeText; }
    QLabel* dimensions() const { return m_dimensions; }
    // Annotate, Pin, Save, Copy.
    const std::array<CaptureActionButton*, 4>& actionButtons() const { return m_buttons; }
    // The arrangement the footer uses at the current width, and the one it would use at `width`.
    Arrangement arrangement() const { return arrangementFor(width()); }
    Arrangement arrangementFor(int width) const;
    // The footer's height at a width.
    int footerHeight(int width) const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutContent();
    int editGroupWidth() const;
    int exportGroupWidth() const;
    int stripWidth() const;
    int noticeHeight(int width) const;

    CaptureImageViewport* m_imageArea = nullptr;
    QFrame* m_divider = nullptr;
    QLabel* m_noticeSymbol = nullptr;
    QLabel* m_noticeText = nullptr;
    QLabel* m_dimensions = nullptr;
    QFrame* m_stripDivider = nullptr;
    std::array<CaptureActionButton*, 4> m_buttons{};
};
