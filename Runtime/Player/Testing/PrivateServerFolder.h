#pragma once
// Test support: X server sockets a player finds in its "/tmp/.X11-unix" without them ever being in
// the machine's own. The test serves sockets of its own in a private folder (a server that hangs up
// once it has passed a real server's handshake through, one that passes a part of it or all of it and
// then stalls, and one that never answers) beside a mount
// point for the real server's socket; the player's child, in a mount namespace of its own (and a
// user namespace mapping its own ids, so that no privilege is needed), binds the real socket there
// and the folder over "/tmp/.X11-unix". Other servers of the machine stay out of the player's sight.
// Test support: std::thread serves.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace playertest
{
inline const char kMachineServerFolder[] = "/tmp/.X11-unix";

// Whether this process can make the namespaces EnterPrivateServerFolder needs (a child tries).
inline bool CanEnterPrivateNamespaces()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A display number no server of the machine uses: neither a socket in the machine's folder nor an
// abstract one, at or after `from`.
inline long UnusedDisplayNumber(long from)
{
    char abstractSockets[1 << 16];
    std::string listed;
    if (FILE* table = fopen("/proc/net/unix", "r"))
    {
        size_t got;
        while ((got = fread(abstractSockets, 1, sizeof(abstractSockets), table)) > 0)
            listed.append(abstractSockets, got);
        fclose(table);
    }
    for (long number = from;; ++number)
    {
        const std::string path = std::string(kMachineServerFolder) + "/X" + std::to_string(number);
        if (access(path.c_str(), F_OK) != 0 && listed.find("@" + path + "\n") == std::string::npos)
            return number;
    }
}

class PrivateServerFolder
{
public:
    // The folder: fresh, below `parent`.
    explicit PrivateServerFolder(const std::string& parent) : m_Folder(parent + "/x11") { mkdir(m_Folder.c_str(), 0700); }
    ~PrivateServerFolder()
    {
        m_Stopping = true;
        for (int fd : m_Listening)
            shutdown(fd, SHUT_RDWR);
        for (std::thread& server : m_Servers)
            server.join();
        for (int fd : m_Listening)
            close(fd);
        for (int fd : m_Held)
            close(fd);
    }

    const std::string& Path() const { return m_Folder; }

    // Passes each connection's setup to the real server's socket and its answer back, then hangs up,
    // as a server going down just after it accepted a client does.
    bool AddHangingUp(long number, const std::string& realSocket)
    {
        return Serve(number, [realSocket](int client) {
            const std::string answer = HandshakeWithRealServer(client, realSocket);
            send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            close(client);
        });
    }
    // Passes each connection's setup to the real server's socket and the first `count` bytes of its
    // answer back (all of it, when the answer is shorter), then holds the connection and never sends
    // or reads another byte, as a server stopped partway through its answer does.
    bool AddStalling(long number, const std::string& realSocket, size_t count)
    {
        return Serve(number, [this, realSocket, count](int client) {
            const std::string answer = HandshakeWithRealServer(client, realSocket);
            send(client, answer.data(), answer.size() < count ? answer.size() : count, MSG_NOSIGNAL);
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Held.push_back(client);
        });
    }
    // Takes each connection and never answers it.
    bool AddSilent(long number)
    {
        return Serve(number, [this](int client) {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Held.push_back(client);
        });
    }
    // An empty file where the player's child binds the real server's socket of that number.
    bool AddMountPointFor(long number)
    {
        const int fd = open(EntryPath(number).c_str(), O_CREAT | O_WRONLY, 0600);
        return fd >= 0 && close(fd) == 0;
    }

private:
    std::string EntryPath(long number) const { return m_Folder + "/X" + std::to_string(number); }

    template<class Answer>
    bool Serve(long number, Answer answer)
    {
        const std::string path = EntryPath(number);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof(address.sun_path))
            return false;
        memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 16) != 0)
        {
            if (fd >= 0)
                close(fd);
            return false;
        }
        m_Listening.push_back(fd);
        m_Servers.emplace_back([this, fd, answer] {
            while (!m_Stopping)
            {
                const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    return;
                answer(client);
            }
        });
        return true;
    }

    static bool ReadExactly(int fd, std::string& into, size_t count)
    {
        char buffer[4096];
        while (count > 0)
        {
            const ssize_t got = recv(fd, buffer, count < sizeof(buffer) ? count : sizeof(buffer), 0);
            if (got <= 0)
                return false;
            into.append(buffer, static_cast<size_t>(got));
            count -= static_cast<size_t>(got);
        }
        return true;
    }

    // The connection setup: 12 bytes, then the authority's name and data, each padded to four bytes;
    // the answer: 8 bytes, then as many four-byte units as its sixth and seventh bytes count. Empty
    // when the client or the real server broke off.
    static std::string HandshakeWithRealServer(int client, const std::string& realSocket)
    {
        std::string setup;
        if (!ReadExactly(client, setup, 12))
            return std::string();
        const bool littleEndian = setup[0] == 'l';
        const auto word = [littleEndian](const std::string& bytes, size_t at) {
            const unsigned char low = static_cast<unsigned char>(bytes[at + (littleEndian ? 0 : 1)]);
            const unsigned char high = static_cast<unsigned char>(bytes[at + (littleEndian ? 1 : 0)]);
            return static_cast<size_t>(low | (high << 8));
        };
        const auto padded = [](size_t n) { return (n + 3) & ~static_cast<size_t>(3); };
        if (!ReadExactly(client, setup, padded(word(setup, 6)) + padded(word(setup, 8))))
            return std::string();
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path, realSocket.c_str(), realSocket.size() + 1);
        const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        std::string answer;
        const bool answered =
            server >= 0 && connect(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            send(server, setup.data(), setup.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(setup.size()) &&
            ReadExactly(server, answer, 8) && ReadExactly(server, answer, 4 * word(answer, 6));
        if (server >= 0)
            close(server);
        return answered ? answer : std::string();
    }

    std::string m_Folder;
    std::atomic<bool> m_Stopping{false};
    std::vector<int> m_Listening;
    std::vector<std::thread> m_Servers;
    std::mutex m_Mutex;
    std::vector<int> m_Held;
};

// In the player's child before it starts: a user namespace mapping this process's ids onto
// themselves and a mount namespace of its own, the real socket of `realNumber` bound onto its mount
// point in `folder`, and `folder` bound over "/tmp/.X11-unix". False when any step fails.
inline bool EnterPrivateServerFolder(const std::string& folder, long realNumber)
{
    const uid_t user = getuid();
    const gid_t group = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    const auto writeFile = [](const char* path, const std::string& text) {
        const int fd = open(path, O_WRONLY);
        const bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0)
            close(fd);
        return written;
    };
    if (!writeFile("/proc/self/setgroups", "deny") ||
        !writeFile("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1") ||
        !writeFile("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1"))
        return false;
    const std::string entry = "/X" + std::to_string(realNumber);
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount((std::string(kMachineServerFolder) + entry).c_str(), (folder + entry).c_str(), nullptr, MS_BIND,
                 nullptr) == 0 &&
           mount(folder.c_str(), kMachineServerFolder, nullptr, MS_BIND, nullptr) == 0;
}
} // namespace playertest
