#pragma once

#include <QWidget>

class QTimer;

// An indeterminate progress indicator: twelve spokes turning while the spinner is shown. Small is
// 16 × 16, mini 10 × 10. Its help text doubles as its accessible name.
class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    enum class Size { mini, small };
    explicit ActivitySpinner(Size size, QWidget* parent = nullptr);

    Size controlSize() const { return m_size; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Size m_size;
    int m_step = 0;
    QTimer* m_timer;
};
