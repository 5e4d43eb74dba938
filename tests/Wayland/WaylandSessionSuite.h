#pragma once

#include "WaylandSession.h"

#include <QString>

#include <gtest/gtest.h>

// A suite with one headless Wayland session of its own, started before its first test and ended
// after its last; every test of it skips, saying why, when the session cannot start (fails where it
// must start, as the x11 suites do). Each test's clients are ended after it.
class WaylandSessionSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QString why;
        s_session = WaylandSession::start(&why).release();
        if (!s_session) s_why = new QString(why);
    }
    static void TearDownTestSuite()
    {
        delete s_session;
        s_session = nullptr;
        delete s_why;
        s_why = nullptr;
    }
    void SetUp() override
    {
        if (!s_session) SKIP_OR_FAIL_WITHOUT_WAYLAND(*s_why);
    }
    void TearDown() override
    {
        if (s_session) s_session->endClients();
    }

    static inline WaylandSession* s_session = nullptr;
    static inline QString* s_why = nullptr;
};
