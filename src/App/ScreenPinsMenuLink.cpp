#include "App/ScreenPinsMenuLink.h"

#include "Capture/PinSurface.h"
#include "Capture/ScreenPins.h"

#include <QPointer>

#include <set>

class ScreenPinsMenuLink::Window final : public PinWindowLink {
public:
    explicit Window(ScreenPinPanel* pin) : m_pin(pin) { }

    bool clickThrough() const override { return m_pin && m_pin->clickThrough(); }
    void setClickThrough(bool on) override
    {
        if (m_pin) m_pin->setClickThrough(on);
    }
    // The pin's click-through switch already takes the window's mouse input with it.
    void setIgnoresMouseEvents(bool) override { }
    double alphaValue() const override { return m_pin ? m_pin->alphaValue() : 1.0; }
    void setAlphaValue(double alpha) override
    {
        if (m_pin) m_pin->setAlphaValue(alpha);
    }
    void showMessage(const QString& text, double seconds) override
    {
        if (m_pin) m_pin->showMessage(text, seconds);
    }
    void close() override
    {
        if (m_pin) m_pin->close();
    }

private:
    QPointer<ScreenPinPanel> m_pin;
};

ScreenPinsMenuLink::ScreenPinsMenuLink() = default;

ScreenPinsMenuLink::~ScreenPinsMenuLink() = default;

std::vector<PinWindowLink*> ScreenPinsMenuLink::windows() const
{
    const std::vector<ScreenPinPanel*>& open = ScreenPins::shared().windows();
    const std::set<const ScreenPinPanel*> current(open.begin(), open.end());
    std::erase_if(m_links, [&](const auto& entry) { return !current.count(entry.first); });
    std::vector<PinWindowLink*> links;
    for (ScreenPinPanel* pin : open) {
        std::unique_ptr<Window>& link = m_links[pin];
        if (!link) link = std::make_unique<Window>(pin);
        links.push_back(link.get());
    }
    return links;
}

void ScreenPinsMenuLink::showClipboard() { ScreenPins::shared().showClipboard(); }
