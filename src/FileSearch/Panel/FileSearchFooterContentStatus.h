#pragma once

#include "Base/ObserverList.h"

#include <QWidget>

class ActivitySpinner;
class ContentIndexing;
class KeyHint;
class QLabel;

// The right end of the result footer: while file contents are still being read, a mini spinner
// (and, in the fullest footer, the text "正在读取文件内容"); otherwise, in the fullest footer, the
// key hints for switching scope and for collapsing or closing the panel.
class FileSearchFooterContentStatus : public QWidget {
    Q_OBJECT
public:
    struct State {
        bool searchesContent = false;
        bool detailed = false;
        bool hasMultipleScopes = false;
        bool isExpanded = false;
        bool inFolder = false;
        bool operator==(const State&) const = default;
    };

    explicit FileSearchFooterContentStatus(ContentIndexing& contentIndex, QWidget* parent = nullptr);

    void setState(const State& state);
    const State& state() const { return m_state; }

    // What is shown (tests): the spinner, the reading text, and the hints as "key action".
    bool showsSpinner() const;
    bool showsReadingText() const;
    QStringList hints() const;

private:
    void apply();

    State m_state;
    int m_pending = 0;
    ActivitySpinner* m_spinner;
    QLabel* m_reading;
    KeyHint* m_tabHint;
    KeyHint* m_escHint;
    Subscription m_subscription;
};
