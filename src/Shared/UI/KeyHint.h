#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// A non-interactive hint that names a key and what it does: the key in medium 10 pt on a small
// key cap (radius 4, the primary colour at 8 %, at least 18 × 17, 5 of side padding), then, 5
// apart, the action in 11 pt. Both are plain text in the secondary colour. The key is given as a
// Mac names it ("⌘Y") and shown by the desktop's name for it (DesktopKeys).
class KeyHint : public QWidget {
    Q_OBJECT
public:
    KeyHint(const QString& key, const QString& action, QWidget* parent = nullptr);

    QString key() const;
    QString action() const;
    // New texts; nothing is redrawn when they are unchanged.
    void setTexts(const QString& key, const QString& action);

private:
    QLabel* m_cap;
    QLabel* m_action;
};
