#pragma once

#include "Shared/UI/ButtonStyles.h"
#include "Works/WarmPalette.h"

#include <QAbstractButton>
#include <QImage>
#include <QWidget>

class QLabel;

// The works page's furniture. Each takes the palette its owner passes in and draws every colour
// from it.

// A 32-point tile framing a work's glyph or symbol, inset by 7 points; dashed for works to come.
class WorkIconTile : public QWidget {
public:
    static constexpr int side = 32;
    static constexpr int inset = 7;
    // The content is an image, or else the symbol drawn semibold in `ink`.
    WorkIconTile(const WarmPalette& palette, bool dashed, QImage image, QString symbol, QWidget* parent = nullptr);
    void setPalette(const WarmPalette& palette);
    bool showsImage() const { return !m_image.isNull(); }
    const QString& symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const WarmPalette* m_palette;
    bool m_dashed;
    QImage m_image;
    QString m_symbol;
};

// A short text on a `chip` capsule: Tag (10 pt) or StatChip (11 pt).
class CapsuleLabel : public QWidget {
public:
    enum class Size { tag, chip };
    CapsuleLabel(Size size, QString text, const WarmPalette& palette, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    void setPalette(const WarmPalette& palette);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Size m_size;
    QString m_text;
    const WarmPalette* m_palette;
};
class Tag : public CapsuleLabel {
public:
    Tag(QString text, const WarmPalette& palette, QWidget* parent = nullptr)
        : CapsuleLabel(Size::tag, std::move(text), palette, parent)
    {
    }
};
class StatChip : public CapsuleLabel {
public:
    StatChip(QString text, const WarmPalette& palette, QWidget* parent = nullptr)
        : CapsuleLabel(Size::chip, std::move(text), palette, parent)
    {
    }
};

// "More works are on their way": a dashed tile and two lines.
class ComingSoonItem : public QWidget {
public:
    ComingSoonItem(const WarmPalette& palette, QWidget* parent = nullptr);
};

// The feedback card's capsule button: the accent gradient, a paper plane and its text; it takes the
// pointer only while there is a feedback page to open.
class FeedbackButton : public QAbstractButton {
public:
    FeedbackButton(const WarmPalette& palette, QWidget* parent = nullptr);
    // Whether it reacts to the pointer (tints and clicks).
    void setLive(bool live);
    bool live() const { return m_live; }
    double hoverAmount() const;
    HoverReader& hoverReader() const { return *m_hover; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    const WarmPalette* m_palette;
    HoverReader* m_hover;
    bool m_live = true;
};

// The feedback card: a tilted envelope, a heading, a line of text and the button that opens the
// feedback page in the browser.
class FeedbackNote : public QWidget {
public:
    FeedbackNote(const WarmPalette& palette, QWidget* parent = nullptr);
    FeedbackButton* button() const { return m_button; }
    // Looks the feedback page up again (the feed address may have changed).
    void refresh();

private:
    FeedbackButton* m_button;
};
