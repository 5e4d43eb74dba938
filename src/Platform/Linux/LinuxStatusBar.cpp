#include "Platform/Linux/LinuxFacilities.h"

#include "Base/Log.h"
#include "Platform/StatusBar.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>

#include <cmath>
#include <map>
#include <memory>

namespace {

// A template image in the palette's text colour, at the screen's device pixel ratio.
QPixmap trayPixmap(const StatusImage& source)
{
    if (source.image.isNull()) return {};
    QImage image = source.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isTemplate) {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), QGuiApplication::palette().color(QPalette::WindowText));
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    const QSize pixels(int(std::ceil(source.width() * ratio)), int(std::ceil(source.height() * ratio)));
    if (pixels != image.size() && !pixels.isEmpty())
        image = image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(image);
}

// The status item as a tray icon. The tray gets no context menu of its own: every activation pops
// the item's menu up as a Qt popup, so that a menu holding widgets works on every
// tray host (a menu exported over D-Bus cannot show widgets). Tray hosts show square icons: the
// length is recorded only.
class LinuxStatusItem final : public StatusItem {
public:
    explicit LinuxStatusItem(double length) : m_length(length)
    {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            static bool told = false;
            if (!told) Log::app().notice(QStringLiteral("没有可用的系统托盘，状态栏图标不会显示，程序照常运行"));
            told = true;
        }
        // Platforms without windows on a screen never get a tray: no icon is made there.
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
        m_tray = std::make_unique<QSystemTrayIcon>();
        QObject::connect(m_tray.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Unknown) return;
            if (!m_menu || m_menu->isVisible()) return;
            // Below the icon where the tray tells where it is (so the menu does not hide it), else
            // at the pointer.
            const QRect icon = m_tray->geometry();
            m_menu->popup(icon.isValid() && !icon.isEmpty() ? icon.bottomLeft() + QPoint(0, 1) : QCursor::pos());
        });
    }

    void setLength(double length) override { m_length = length; }
    double length() const override { return m_length; }

    void setImage(const StatusImage& image) override
    {
        m_image = image;
        if (!m_tray) return;
        QIcon icon(trayPixmap(image));
        icon.setIsMask(image.isTemplate);
        m_tray->setIcon(icon);
        // Shown with its first image (a tray refuses an item without one).
        if (m_visible && !m_tray->isVisible()) m_tray->show();
    }

    double buttonWidth() const override
    {
        const int width = m_tray ? m_tray->geometry().width() : 0;
        return width > 0 ? width : m_image.width();
    }

    // Trays carry no accessibility texts of their own; kept for the tool tip's readers.
    void setAccessibilityLabel(const QString& label) override { m_label = label; }
    void setAccessibilityValue(const QString& value) override { m_value = value; }

    int addToolTipRect(ToolTipProvider provider) override
    {
        const int tag = m_nextTag++;
        m_toolTips[tag] = std::move(provider);
        refreshToolTip();
        return tag;
    }
    void removeToolTip(int tag) override
    {
        m_toolTips.erase(tag);
        refreshToolTip();
    }
    void refreshToolTip() override
    {
        if (m_tray) m_tray->setToolTip(m_toolTips.empty() ? QString() : m_toolTips.rbegin()->second());
    }

    void setVisible(bool visible) override
    {
        m_visible = visible;
        if (m_tray) m_tray->setVisible(visible && !m_image.image.isNull());
    }
    void setMenu(QMenu* menu) override { m_menu = menu; }

private:
    std::unique_ptr<QSystemTrayIcon> m_tray;
    double m_length;
    StatusImage m_image;
    QString m_label;
    QString m_value;
    QPointer<QMenu> m_menu;
    bool m_visible = true;
    std::map<int, ToolTipProvider> m_toolTips;
    int m_nextTag = 1;
};

class LinuxStatusBar final : public StatusBar {
public:
    std::unique_ptr<StatusItem> makeItem(double length) override { return std::make_unique<LinuxStatusItem>(length); }
    bool isVoiceOverRunning() const override { return QAccessible::isActive(); }
};

} // namespace

std::unique_ptr<StatusBar> makeLinuxStatusBar() { return std::make_unique<LinuxStatusBar>(); }
