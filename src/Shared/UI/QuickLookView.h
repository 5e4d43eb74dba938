#pragma once

#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QListWidget;
class MediaPlayback;
class QMovie;
class QPlainTextEdit;
class QSlider;
class QToolButton;

// The program's own preview of one file: an image scaled to fit, an animated GIF, the head of a
// text file, the first page of a PDF rendered at the view's size, audio and video with a player
// (started by the user, never by itself), the text of a document as the content index reads it,
// the items of a folder, and for any other file its icon with its name and size. Every picture is
// decoded through the bounded decoder at the size shown: an image whose header declares more
// pixels than the bound shows the unavailable state and is never allocated. Only regular files are
// opened. A document's text and a folder's items are read off the main thread. Main thread.
class QuickLookView : public QWidget {
    Q_OBJECT
public:
    enum class Kind { none, image, animation, text, pdf, media, document, folder, icon, unavailable };

    // How the text of a document (an Office file) is read, as the content index reads it: whether
    // a file is such a document, and its text (called off the main thread; none: no text). Set
    // once by the program; without it documents show their icon. Any thread.
    struct DocumentText {
        std::function<bool(const QString& path)> handles;
        std::function<std::optional<QString>(const QString& path)> read;
    };
    static void setDocumentText(DocumentText reader);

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
    // The player of audio and video (null otherwise), its video surface (video only) and its
    // play or pause control.
    MediaPlayback* player() const { return m_player.get(); }
    QWidget* videoWidget() const;
    QToolButton* playButton() const { return m_play; }
    // A folder's items as listed (folders first, then by name); empty for other kinds.
    QStringList listedItems() const;
    // Whether a document's text or a folder's items are still being read.
    bool isReading() const { return m_reading; }
    // How many times a file was read for this view (a reload counts again).
    int loadCount() const { return m_loadCount; }

    // The head of a text file that is shown, in bytes.
    static constexpr qint64 textHeadBytes = 16 * 1024;
    // The most of a document's text that is shown, in UTF-16 units.
    static constexpr qsizetype documentTextLimit = 64 * 1024;
    // The most items of a folder that are listed, and counted.
    static constexpr int folderListLimit = 1000;
    static constexpr int folderCountLimit = 100000;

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
    void showMedia(bool video);
    void showDocument();
    void showFolder();
    void showText(const QString& text);
    void layoutChildren();
    void updatePlayButton();

    std::optional<QUrl> m_url;
    Kind m_kind = Kind::none;
    QString m_path;
    QImage m_image;
    QString m_name;
    QString m_sizeText;
    QIcon m_icon;
    QMovie* m_movie = nullptr;
    QPlainTextEdit* m_text = nullptr;
    std::unique_ptr<MediaPlayback> m_player;
    QToolButton* m_play = nullptr;
    QSlider* m_position = nullptr;
    QListWidget* m_list = nullptr;
    bool m_reading = false;
    int m_loadCount = 0;
    bool m_renderPending = false;
};
