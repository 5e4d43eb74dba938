#pragma once

#include <QLabel>
#include <QString>

// One line of plain text cut with an ellipsis where it does not fit: at the head, the middle or
// the tail. text() keeps the whole text.
class FileSearchElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit FileSearchElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

    void setElideMode(Qt::TextElideMode mode);
    // The text as drawn at the current width.
    QString shownText() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode m_mode;
};
