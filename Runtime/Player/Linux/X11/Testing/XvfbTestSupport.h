#pragma once
// Test support: a private X server (Xvfb) on a display number it picks itself, started for a test
// program and stopped at its end, so that tests never touch the developer's DISPLAY. When Xvfb is
// not installed, Available() is false and tests skip with kXvfbMissingMessage. Benchmarks use it
// too; tests share one server through XvfbTestEnvironment.h.

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

inline const char kXvfbMissingMessage[] = "Xvfb is not installed (Tools/install-dependencies.sh installs it)";
inline const char kWindowManagerMissingMessage[] =
    "openbox is not installed (Tools/install-dependencies.sh installs it)";

// Whether the server offers GLX. One without it stands for a display on which no OpenGL context
// can be made at all.
enum class XvfbGLX
{
    kOffered,
    kWithheld,
};

class XvfbServer
{
public:
    // screen: WIDTHxHEIGHTxDEPTH of screen 0.
    explicit XvfbServer(const char* screen = "1920x1080x24", XvfbGLX glx = XvfbGLX::kOffered)
    {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            return;
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return;
        const pid_t testProgram = getpid();
        m_Pid = fork();
        if (m_Pid == 0)
        {
            // A test program that aborts runs no destructor: the server ends with it instead of
            // living on and holding the test runner's output pipe open.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != testProgram)
                _exit(127);
            close(pipeFds[0]);
            char fdText[16];
            snprintf(fdText, sizeof(fdText), "%d", pipeFds[1]);
            // Quiet, and off the test program's output: the server's chatter is not the tests'
            // output, and a runner reading that output must not wait for the server to end.
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0)
            {
                dup2(quiet, STDOUT_FILENO);
                dup2(quiet, STDERR_FILENO);
            }
            const char* const glxSwitch = glx == XvfbGLX::kOffered ? "+extension" : "-extension";
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fdText, "-screen", "0", screen, "-nolisten", "tcp",
                  glxSwitch, "GLX", "+extension", "RANDR", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        if (m_Pid < 0)
        {
            close(pipeFds[0]);
            return;
        }
        // The server writes its display number once it accepts connections.
        std::string number;
        char c;
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(pipeFds[0]);
        if (number.empty())
            return;
        m_Name = ":" + number;
    }

    ~XvfbServer()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            int status = 0;
            while (waitpid(m_Pid, &status, 0) < 0 && errno == EINTR)
            {
            }
        }
    }

    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Available() const { return !m_Name.empty(); }
    pid_t ProcessID() const { return m_Pid; }
    // ":N".
    const std::string& Name() const { return m_Name; }
    Display* Open() const { return m_Name.empty() ? nullptr : XOpenDisplay(m_Name.c_str()); }

private:
    pid_t m_Pid = -1;
    std::string m_Name;
};

// Test support: a real window manager (Debian's openbox) on a server of the test's own, so that
// fullscreen requests, size changes and close requests go the way a desktop takes them: the
// manager reparents the game window into a frame and answers for it. Running() is false when
// openbox is not installed or never took the screen; the manager ends with this object.
class WindowManagerProcess
{
public:
    explicit WindowManagerProcess(const XvfbServer& server)
    {
        if (!server.Available() || access("/usr/bin/openbox", X_OK) != 0)
            return;
        const pid_t testProgram = getpid();
        m_Pid = fork();
        if (m_Pid == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != testProgram)
                _exit(127);
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0)
            {
                dup2(quiet, STDOUT_FILENO);
                dup2(quiet, STDERR_FILENO);
            }
            setenv("DISPLAY", server.Name().c_str(), 1);
            // The system's configuration only, never the developer's own.
            setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
            execl("/usr/bin/openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (m_Pid < 0)
            return;
        m_Running = WaitUntilManaging(server);
    }

    ~WindowManagerProcess()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            int status = 0;
            while (waitpid(m_Pid, &status, 0) < 0 && errno == EINTR)
            {
            }
        }
    }

    WindowManagerProcess(const WindowManagerProcess&) = delete;
    WindowManagerProcess& operator=(const WindowManagerProcess&) = delete;

    bool Running() const { return m_Running; }

private:
    // A manager that has taken the screen names its check window on the root (at most 10 s).
    static bool WaitUntilManaging(const XvfbServer& server)
    {
        Display* display = server.Open();
        if (display == nullptr)
            return false;
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        bool managing = false;
        for (int tenth = 0; tenth < 100 && !managing; ++tenth)
        {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType, &type,
                                   &format, &count, &after, &data) == Success &&
                count == 1)
                managing = true;
            if (data != nullptr)
                XFree(data);
            if (!managing)
                usleep(100000);
        }
        XCloseDisplay(display);
        return managing;
    }

    pid_t m_Pid = -1;
    bool m_Running = false;
};
