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

// Forks a server process of the test program: it ends with the test program (one that aborts runs
// no destructor, and a server living on would hold the test runner's output pipe open), and its
// chatter goes nowhere, off the tests' output. In the child, `become` execs the server. Answers
// the child's id, or -1.
template<class Become>
pid_t StartTestServerProcess(Become become)
{
    const pid_t testProgram = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != testProgram)
        _exit(127);
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0)
    {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
    }
    become();
    _exit(127);
}

// Ends a server process started above and waits for it.
inline void StopTestServerProcess(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
}

// Whether the server resets when its last client leaves, as one started without -noreset does
// (refusing connections while it resets), or never.
enum class XvfbReset
{
    kNever,
    kOnLastClient,
};

class XvfbServer
{
public:
    // screen: WIDTHxHEIGHTxDEPTH of screen 0. authorityFile: the cookies the server asks its clients
    // for (its -auth file); without one it takes every local client.
    explicit XvfbServer(const char* screen = "1920x1080x24", XvfbGLX glx = XvfbGLX::kOffered,
                        XvfbReset reset = XvfbReset::kNever, const char* authorityFile = nullptr)
    {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            return;
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return;
        m_Pid = StartTestServerProcess([&] {
            close(pipeFds[0]);
            char fdText[16];
            snprintf(fdText, sizeof(fdText), "%d", pipeFds[1]);
            const char* const glxSwitch = glx == XvfbGLX::kOffered ? "+extension" : "-extension";
            const char* arguments[16] = {"Xvfb", "-displayfd", fdText, "-screen", "0", screen, "-nolisten", "tcp",
                                         glxSwitch, "GLX", "+extension", "RANDR"};
            int count = 12;
            if (reset == XvfbReset::kNever)
                arguments[count++] = "-noreset";
            if (authorityFile != nullptr)
            {
                arguments[count++] = "-auth";
                arguments[count++] = authorityFile;
            }
            execv("/usr/bin/Xvfb", const_cast<char* const*>(arguments));
        });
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

    ~XvfbServer() { StopTestServerProcess(m_Pid); }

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
        m_Pid = StartTestServerProcess([&] {
            setenv("DISPLAY", server.Name().c_str(), 1);
            // The system's configuration only, never the developer's own.
            setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
            execl("/usr/bin/openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        });
        if (m_Pid < 0)
            return;
        m_Running = WaitUntilManaging(server);
    }

    // A held manager goes on first: it would take the stop request only once it ran again.
    ~WindowManagerProcess()
    {
        Resume();
        StopTestServerProcess(m_Pid);
    }

    WindowManagerProcess(const WindowManagerProcess&) = delete;
    WindowManagerProcess& operator=(const WindowManagerProcess&) = delete;

    bool Running() const { return m_Running; }

    // Stops the manager's process where it stands and lets it go on, so that a test sees a manager
    // that answers late (its requests wait for it in the server); false without a process.
    bool Hold() const { return m_Pid > 0 && kill(m_Pid, SIGSTOP) == 0; }
    bool Resume() const { return m_Pid > 0 && kill(m_Pid, SIGCONT) == 0; }

private:
    // A manager that has taken the screen names its check window on the root, but may still be
    // starting: a window mapped then can be passed over for good (openbox drops the map requests
    // that come before its event loop runs), and the game's window would stay unmapped. So the
    // manager counts as managing once it has taken a window of the test's own, whose map request
    // is sent again until it does. A crowded machine may take long to start it; the bound (five
    // minutes) only ends a manager that never takes over.
    static bool WaitUntilManaging(const XvfbServer& server)
    {
        Display* display = server.Open();
        if (display == nullptr)
            return false;
        const Window root = DefaultRootWindow(display);
        const Window probe = XCreateSimpleWindow(display, root, 0, 0, 16, 16, 0, 0, 0);
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        const Atom state = XInternAtom(display, "WM_STATE", False);
        bool managing = false;
        for (int tenth = 0; tenth < 3000 && !managing; ++tenth)
        {
            managing = HasProperty(display, root, check) && HasProperty(display, probe, state);
            if (managing)
                break;
            XMapWindow(display, probe);
            XSync(display, False);
            usleep(100000);
        }
        XDestroyWindow(display, probe);
        XCloseDisplay(display);
        return managing;
    }

    static bool HasProperty(Display* display, Window window, Atom property)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType, &type, &format,
                                              &count, &after, &data) == Success &&
                           count >= 1;
        if (data != nullptr)
            XFree(data);
        return found;
    }

    pid_t m_Pid = -1;
    bool m_Running = false;
};
