#pragma once
// Test support: the Xvfb server a test program shares, started by the first test that asks and
// stopped when the program ends (through a GoogleTest environment, so that no server outlives its
// tests; a program asks for it as "Xvfb" in Tools/Testing/TestEnvironments.cmake). Included before
// any Xlib header, whose macros (None, Bool) would break GoogleTest.

#include <gtest/gtest.h>

#include "Runtime/Platform/Linux/X11/Testing/XvfbTestSupport.h"

#include <X11/extensions/Xrandr.h>

// Makes the server's first XRandR output its primary one, as desktops have it: the display scan
// then reads XRandR instead of opening every server listed in /tmp/.X11-unix, where other test
// programs' servers come and go, so that a test's displays are its own server's alone.
inline void MakeFirstOutputPrimary(const XvfbServer& server)
{
    Display* display = server.Open();
    if (display == nullptr)
        return;
    if (XRRScreenResources* resources = XRRGetScreenResources(display, DefaultRootWindow(display)))
    {
        if (resources->noutput > 0)
            XRRSetOutputPrimary(display, DefaultRootWindow(display), resources->outputs[0]);
        XRRFreeScreenResources(resources);
    }
    XSync(display, False);
    XCloseDisplay(display);
}

// The server a test program shares: started by the first test that asks, stopped when the program
// ends (through a GoogleTest environment, so that no server outlives its tests). A program that
// has not asked for the environment fails the test that asks for the server, which would outlive it.
class SharedXvfbEnvironment : public testing::Environment
{
public:
    SharedXvfbEnvironment() { s_Registered = true; }
    static XvfbServer& Server()
    {
        if (s_Server == nullptr)
        {
            EXPECT_TRUE(s_Registered) << "the program shares an Xvfb server without asking for its environment "
                                         "(\"Xvfb\" in Tools/Testing/TestEnvironments.cmake)";
            s_Server = new XvfbServer();
            MakeFirstOutputPrimary(*s_Server);
        }
        return *s_Server;
    }
    void TearDown() override
    {
        delete s_Server;
        s_Server = nullptr;
    }

private:
    static inline XvfbServer* s_Server = nullptr;
    static inline bool s_Registered = false;
};

inline void AddSharedXvfbEnvironment()
{
    testing::AddGlobalTestEnvironment(new SharedXvfbEnvironment);
}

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
