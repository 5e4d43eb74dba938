#pragma once

#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class QMovie;
class QPlainTextEdit;

// The program's own preview of one file: an image scaled to fit, an animated GIF, the head of a
// text file, the first page of a PDF rendered at the view's size, and for a folder or any other file
// its icon with its name and size. Every picture is decoded through the bounded decoder at the size
// shown: an image whose header declares more pixels than the bound shows the unavailable state and
// is never allocated. Only regular files are opened. Main thread.
class QuickLookView : public QWidget {
    Q_OBJECT
public:
    enum class Kind { none, image, animation, text, pdf, icon, unavailable };

    explicit QuickLookView(QWidget* parent = nullptr);
    ~QuickLookView() override;

    // The file shown. Setting the URL it already shows changes nothing (nothing is read again).
    const std::optional<QUrl>& previewItem() const { return m_url; }
    void setPreviewItem(const std::optional<QUrl>& url);
    // Stops the preview and lets go of what it holds; a later setPreviewItem starts afresh.
    void close();

    Kind kind() const { return m_kind; }
    // What is drawn: the image or the rendered page (null otherwise), the text shown for a text
    // file, the name and size line of the icon view, and the GIF player.
    const QImage& shownImage() const { return m_image; }
    QString shownText() const;
    const QString& fileName() const { return m_name; }
    const QString& sizeText() const { return m_sizeText; }
    QMovie* movie() const { return m_movie; }
    // How many times a file was read for this view (a reload counts again).
    int loadCount() const { return m_loadCount; }

    // The head of a text file that is shown, in bytes.
    static constexpr qint64 textHeadBytes = 16 * 1024;

    QSize sizeHint() const override { return {320, 240}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void load();
    void clear();
    // Decodes the image or renders the page again for the current size.
    void render();
    void scheduleRender();
    // The longest side, in device pixels, that a picture needs at the current size.
    int pixelTarget() const;
    QSize pixelSize() const;

    std::optional<QUrl> m_url;
    Kind m_kind = Kind::none;
    QString m_path;
    QImage m_image;
    QString m_name;
    QString m_sizeText;
    QIcon m_icon;
    QMovie* m_movie = nullptr;
    QPlainTextEdit* m_text = nullptr;
    int m_loadCount = 0;
    bool m_renderPending = false;
};
