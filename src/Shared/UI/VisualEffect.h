#pragma once

#include <QWidget>

// The translucent material behind panels. Qt cannot blur what lies behind a window, so the
// material is a translucent fill on a translucent window where a compositor runs, and an opaque
// fill otherwise.
class VisualEffect : public QWidget {
    Q_OBJECT
public:
    enum class Material {
        titlebar,
        selection,
        menu,
        popover,
        sidebar,
        headerView,
        sheet,
        windowBackground,
        hudWindow,
        fullScreenUI,
        toolTip,
        contentBackground,
        underWindowBackground,
        underPageBackground
    };

    explicit VisualEffect(Material material, QWidget* parent = nullptr);

    Material material() const { return m_material; }
    void setMaterial(Material material);

    // The fill of the material in a palette, translucent or not.
    static QColor fill(Material material, const QPalette& palette, bool translucent);
    // Whether fills may be translucent: never on Linux, where no compositor blurs what lies behind
    // a program's window, so a see-through fill would show the window beneath.
    static bool compositing();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Material m_material;
};
