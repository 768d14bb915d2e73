// GoogleTest comes before Xlib, whose macros (None, Bool) would break its templates.
#include "Runtime/Player/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/Input/X11Input.h"

#include "Runtime/Player/Linux/Screen/GLXContexts.h"
#include "Runtime/Player/Linux/Screen/ScreenManagerLinux.h"
#include "Runtime/Player/Linux/X11/X11WindowServices.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <X11/Xatom.h>

#include <cstring>

class X11InputTest : public XvfbDisplayTest
{
protected:
    void SetUp() override
    {
        XvfbDisplayTest::SetUp();
        if (m_Display == nullptr)
            return;
        ResetGLXState();
        InitScreenManager();
        QuietConsole quiet;
        ASSERT_TRUE(GetScreenManagerLinux()->InitializeOnDisplay(m_Display, false, 320, 240, false, -1, -1, false));
        m_Window = GetScreenManagerLinux()->GetXWindow();
        InitLinuxInput();
    }

    void TearDown() override
    {
        if (m_Display == nullptr)
            return;
        SetXInputReinitializer(nullptr);
        ReleaseScreenManager();
        InitXInput();
        CloseDisplay();
        ResetGLXState();
        ShutdownXInputMethod();
    }

    Window m_Window = 0;
};

TEST_F(X11InputTest, ResolutionChangesSelectTheGameWindowsEvents)
{
    XWindowAttributes attributes;
    ASSERT_NE(0, XGetWindowAttributes(m_Display, m_Window, &attributes));
    EXPECT_EQ(0x230000L, attributes.your_event_mask);
    {
        QuietConsole quiet;
        GetScreenManagerLinux()->SetResolutionImmediate(320, 240, false, 0);
    }
    EXPECT_EQ(m_Display, GetXInputDisplay());
    EXPECT_EQ(m_Window, GetXInputWindow());
    ASSERT_NE(0, XGetWindowAttributes(m_Display, m_Window, &attributes));
    EXPECT_EQ(0x22806FL, attributes.your_event_mask);
}

TEST_F(X11InputTest, PumpAnswersClipboardRequestsAndDrainsTheQueue)
{
    InitXInput();
    const char text[] = "pumped";
    SetClipboardText(m_Display, m_Window, text, strlen(text));
    XSync(m_Display, False);

    Display* other = SharedXvfbEnvironment::Server().Open();
    ASSERT_NE(nullptr, other);
    const Window requestor = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 8, 8, 0, 0, 0);
    const Atom property = XInternAtom(other, "ZANTH_PUMP_TEST", False);
    const Atom utf8 = XInternAtom(other, "UTF8_STRING", False);
    XConvertSelection(other, XInternAtom(other, "CLIPBOARD", False), utf8, property, requestor, CurrentTime);
    XSync(other, False);
    XSync(m_Display, False);

    PumpXEvents();
    EXPECT_EQ(0, XPending(m_Display));

    XEvent notify;
    do
        XNextEvent(other, &notify);
    while (notify.type != SelectionNotify);
    EXPECT_EQ(property, notify.xselection.property);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(Success, XGetWindowProperty(other, requestor, property, 0, 64, True, utf8, &type, &format, &items,
                                          &after, &data));
    EXPECT_EQ(std::string(text), std::string(reinterpret_cast<char*>(data), items));
    XFree(data);
    XCloseDisplay(other);
}

TEST_F(X11InputTest, WithoutAScreenManagerThePumpDoesNothing)
{
    ReleaseScreenManager();
    InitXInput();
    EXPECT_EQ(nullptr, GetXInputDisplay());
    PumpXEvents();
    float x = 1.0f, y = 1.0f;
    GetAccumulatedMotion(x, y);
    EXPECT_EQ(0.0f, x);
    EXPECT_EQ(0.0f, y);
}
