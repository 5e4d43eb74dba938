#pragma once

#include "AccessibilityBus.h"
#include "X11Fixture.h"

#include "Platform/Linux/AtSpiClient.h"
#include "support/TempFolder.h"

#include <memory>

namespace x11tests {

// X11Fixture with an accessibility bus of the suite's own, which the applications the tests start
// join (s_bus->clientEnvironment()), and a client of that bus for each test.
class AccessibilityFixture : public X11Fixture {
protected:
    static void SetUpTestSuite()
    {
        X11Fixture::SetUpTestSuite();
        if (!s_server) return;
        s_busFolder = new TempFolder;
        s_bus = new AccessibilityBus(s_busFolder->path(), s_server->display());
    }
    static void TearDownTestSuite()
    {
        delete s_bus;
        s_bus = nullptr;
        delete s_busFolder;
        s_busFolder = nullptr;
        X11Fixture::TearDownTestSuite();
    }

    void SetUp() override
    {
        X11Fixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_FALSE(s_bus->accessibilityAddress().isEmpty()) << s_bus->why().toStdString();
        QString why;
        m_client = AtSpiClient::connectTo(s_bus->accessibilityAddress(), &why);
        ASSERT_TRUE(m_client) << why.toStdString();
    }

    static inline TempFolder* s_busFolder = nullptr;
    static inline AccessibilityBus* s_bus = nullptr;
    std::shared_ptr<AtSpiClient> m_client;
};

}  // namespace x11tests
