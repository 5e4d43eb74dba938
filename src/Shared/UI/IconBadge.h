#pragma once

#include <QColor>
#include <QWidget>

// A coloured symbol badge: a size × size square with corners of radius 0.27 × size, filled with a
// gradient of the tint, the symbol centred on it in white at 0.5 × size, semibold.
class IconBadge : public QWidget {
    Q_OBJECT
public:
    IconBadge(QString symbol, QColor tint, double size, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    QColor tint() const { return m_tint; }
    double badgeSize() const { return m_size; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_tint;
    double m_size;
};
