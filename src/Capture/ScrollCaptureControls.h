#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class ActivitySpinner;
class CaptureActionButton;
class QLabel;
class ScrollCaptureStatus;

// The control panel of a scrolling capture: the heading (a spinner until frames arrive, then the
// capture symbol, and the stitched height), Cancel and Finish, and the guidance line under them,
// with a warning symbol while the user is asked to scroll back. The heading and the buttons share
// a row when they fit, else the buttons go under the heading. It follows its status record and
// binds no keys. Main thread only.
class ScrollCaptureControls : public QWidget {
    Q_OBJECT
public:
    ScrollCaptureControls(ScrollCaptureStatus* status, std::function<void()> finish, std::function<void()> cancel,
                          QWidget* parent = nullptr);

    // Whether the heading and the buttons share one row at a width.
    bool fitsOneRow(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    ActivitySpinner* spinner() const { return m_spinner; }
    QLabel* symbol() const { return m_symbol; }
    QLabel* heading() const { return m_heading; }
    QLabel* warning() const { return m_warning; }
    QLabel* message() const { return m_message; }
    CaptureActionButton* cancelButton() const { return m_cancel; }
    CaptureActionButton* finishButton() const { return m_finish; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void layoutControls();
    int headingWidth() const;
    int actionsWidth() const;
    int messageHeight(int width) const;

    QPointer<ScrollCaptureStatus> m_status;
    ActivitySpinner* m_spinner;
    QLabel* m_symbol;
    QLabel* m_heading;
    CaptureActionButton* m_cancel;
    CaptureActionButton* m_finish;
    QLabel* m_warning;
    QLabel* m_message;
};
