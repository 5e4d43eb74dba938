#include "Platform/Linux/DeferredIcon.h"

#include <QIconEngine>
#include <QPainter>

#include <memory>
#include <mutex>

namespace {

struct Made {
    std::function<QIcon()> make;
    std::once_flag once;
    QIcon icon;
};

class DeferredEngine final : public QIconEngine {
public:
    explicit DeferredEngine(std::shared_ptr<Made> made) : m_made(std::move(made)) { }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override { return icon().pixmap(size, mode, state); }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override { return icon().availableSizes(mode, state); }
    QString iconName() override { return icon().name(); }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("DeferredEngine"); }
    QIconEngine* clone() const override { return new DeferredEngine(m_made); }

private:
    const QIcon& icon() const
    {
        std::call_once(m_made->once, [made = m_made.get()] {
            made->icon = made->make();
            made->make = nullptr;
        });
        return m_made->icon;
    }

    std::shared_ptr<Made> m_made;
};

}  // namespace

QIcon DeferredIcon::make(std::function<QIcon()> make)
{
    auto made = std::make_shared<Made>();
    made->make = std::move(make);
    return QIcon(new DeferredEngine(std::move(made)));
}
