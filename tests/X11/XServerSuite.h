#pragma once

#include "XServer.h"

#include <QString>

#include <gtest/gtest.h>

// A suite with one X server (and openbox) of its own, started before its first test and ended
// after its last; every test of it skips, saying why, when the server cannot start (fails where it
// must start: see XServer::required()).
class XServerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QString why;
        s_server = XServer::start(&why).release();
        if (!s_server) s_why = new QString(why);
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
        delete s_why;
        s_why = nullptr;
    }

    void SetUp() override
    {
        if (!s_server) SKIP_OR_FAIL_WITHOUT_X_SERVER(*s_why);
    }

    static inline XServer* s_server = nullptr;
    static inline QString* s_why = nullptr;
};
