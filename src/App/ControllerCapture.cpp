#include "App/ControllerCapture.h"

#include "Capture/ScreenCaptureController.h"
#include "Capture/ScreenPins.h"
#include "Platform/UserDefaults.h"
#include "Platform/Pasteboard.h"
#include "Shared/CaptureClipboard.h"

#include <utility>

ControllerCapture::ControllerCapture(DelegateServices::CaptureHooks hooks) : m_hooks(std::move(hooks)) { }

ControllerCapture::~ControllerCapture() = default;

ScreenCaptureController& ControllerCapture::controller()
{
    if (!m_controller) {
        ScreenCaptureController::Services services;
        services.colorDefaults = &UserDefaults::current();
        services.releaseMenuInput = m_hooks.releaseMenuInput;
        services.defaultSaveDirectory = m_hooks.defaultSaveDirectory;
        services.showPin = [](const QImage& image, const QByteArray& png, const Rect& frame,
                              std::shared_ptr<Pasteboard> pasteboard) {
            std::optional<PinPicture> picture = PinPicture::make(image, png);
            return picture && ScreenPins::shared().show(std::move(*picture), frame, std::move(pasteboard)) != nullptr;
        };
        m_controller = std::make_unique<ScreenCaptureController>(CaptureClipboard::general(), std::move(services));
    }
    return *m_controller;
}

void ControllerCapture::start(CaptureMode mode, bool fromMenu) { controller().start(mode, fromMenu); }

void ControllerCapture::cancel()
{
    if (m_controller) m_controller->cancel();
}

bool ControllerCapture::scrolling() const { return m_controller && m_controller->scrolling(); }

void ControllerCapture::requestScrollingFinish()
{
    if (m_controller) m_controller->requestScrollingFinish();
}
