#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// A short line the program tells the user where they are working, with nothing to answer: a small
// rounded card at the bottom of the screen under the pointer, above other windows, on every
// desktop, never taking the keyboard or the mouse, gone after a few seconds. Main thread.
class ScreenNotice final : public QWidget {
public:
    static constexpr int shownMilliseconds = 2500;

    explicit ScreenNotice(const QString& text);
    QString text() const;

    // Shows `text` in a new notice, on the screen under the pointer; it deletes itself when its
    // time is up. Null when there is no screen.
    static ScreenNotice* show(const QString& text);

private:
    QLabel* m_label = nullptr;
};
