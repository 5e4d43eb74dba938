#pragma once

#include "App/DelegateServices.h"

#include <memory>

class ScreenCaptureController;

// The delegate's screen capture: the capture session controller, made on first use over the
// general pasteboard, the standard defaults and the delegate's hooks, pinning through the pin
// manager.
class ControllerCapture final : public DelegateServices::Capture {
public:
    explicit ControllerCapture(DelegateServices::CaptureHooks hooks);
    ~ControllerCapture() override;

    void start(CaptureMode mode, bool fromMenu) override;
    void cancel() override;
    bool scrolling() const override;
    void requestScrollingFinish() override;

    ScreenCaptureController& controller();

private:
    DelegateServices::CaptureHooks m_hooks;
    std::unique_ptr<ScreenCaptureController> m_controller;
};
