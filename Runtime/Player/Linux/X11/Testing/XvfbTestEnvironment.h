#pragma once
// Test support: the Xvfb server a test program shares, started by the first test that asks and
// stopped when the program ends (through a GoogleTest environment, so that no server outlives its
// tests). Included before any Xlib header, whose macros (None, Bool) would break GoogleTest.

#include <gtest/gtest.h>

#include "Runtime/Player/Linux/X11/Testing/XvfbTestSupport.h"

// The server a test program shares: started by the first test that asks, stopped when the program
// ends (through a GoogleTest environment, so that no server outlives its tests).
class SharedXvfbEnvironment : public testing::Environment
{
public:
    static XvfbServer& Server()
    {
        if (s_Server == nullptr)
            s_Server = new XvfbServer();
        return *s_Server;
    }
    void TearDown() override
    {
        delete s_Server;
        s_Server = nullptr;
    }

private:
    static inline XvfbServer* s_Server = nullptr;
};
inline testing::Environment* const g_SharedXvfbEnvironment =
    testing::AddGlobalTestEnvironment(new SharedXvfbEnvironment);

// A test on its own connection to the shared server: skipped when Xvfb is missing, failed when the
// server refuses the connection. Fixtures that build on it call XvfbDisplayTest::SetUp() first and
// stop when m_Display stays null; their TearDown closes the connection through CloseDisplay() where
// their order of release needs it.
class XvfbDisplayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!SharedXvfbEnvironment::Server().Available())
            GTEST_SKIP() << kXvfbMissingMessage;
        m_Display = SharedXvfbEnvironment::Server().Open();
        ASSERT_NE(nullptr, m_Display);
    }

    void TearDown() override { CloseDisplay(); }

    void CloseDisplay()
    {
        if (m_Display != nullptr)
            XCloseDisplay(m_Display);
        m_Display = nullptr;
    }

    Display* m_Display = nullptr;
};
