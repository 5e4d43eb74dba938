#pragma once

#include <QUrl>
#include <QWidget>

class QuickLookView;

// The Quick Look view of one file inside the preview pane: it keeps what it shows while the URL stays
// the same, so redraws never restart the preview, and closes the preview when it goes away.
class ClipboardQuickLookView : public QWidget {
    Q_OBJECT
public:
    explicit ClipboardQuickLookView(const QUrl& url, QWidget* parent = nullptr);
    ~ClipboardQuickLookView() override;

    void setUrl(const QUrl& url);
    QuickLookView* view() const { return m_view; }

private:
    QuickLookView* m_view;
};
