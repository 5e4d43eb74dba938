#pragma once

#include "ClipboardStore/ClipboardImageCache.h"

#include <QImage>
#include <QObject>
#include <QUrl>
#include <QWidget>

#include <optional>

// What a ClipboardImageView shows: the loaded image, or whether loading failed.
class ClipboardImageState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<QImage>& image() const { return m_image; }
    bool failed() const { return m_failed; }
    void setImage(std::optional<QImage> image);
    void setFailed(bool failed);

Q_SIGNALS:
    void changed();

private:
    std::optional<QImage> m_image;
    bool m_failed = false;
};

// One image file shown through a cache: the image keeping its aspect ratio (filling the widget
// for row thumbnails, fitting inside it for previews), the "photo" symbol while it loads, and a
// short text when it cannot be shown. Loading starts when the widget is shown and restarts when
// the URL changes; hiding the widget drops its image (the cache keeps it).
class ClipboardImageView : public QWidget {
    Q_OBJECT
public:
    ClipboardImageView(std::optional<QUrl> url, ClipboardImageCache& cache, QWidget* parent = nullptr);
    ~ClipboardImageView() override;

    const std::optional<QUrl>& url() const { return m_url; }
    void setUrl(std::optional<QUrl> url);
    const ClipboardImageState& state() const { return m_state; }
    // The image drawn now: the state's, else the cache's entry for the URL.
    std::optional<QImage> shownImage() const;
    bool isLoading() const { return m_load.has_value(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void start();
    void cancel();
    void updateAccessibility();

    std::optional<QUrl> m_url;
    ClipboardImageCache& m_cache;
    ClipboardImageState m_state;
    std::optional<ClipboardImageCache::Load> m_load;
};
