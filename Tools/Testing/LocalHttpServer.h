#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (a port the system gives) for the web tests: each request it
// reads (head and body, plain or chunked, answering "Expect: 100-continue") goes to the test's
// handler, whose reply it sends as scripted: status, headers, a body plain or chunked, in slow
// pieces, cut off after some bytes, after a pause, never (the request is held until the client hangs
// up), or raw bytes as they stand. Connections stay open between requests unless the reply closes
// them. Every request is recorded, with the server's times of its arrival and of the hang-up of one
// held unanswered, so that a test can hold a client's time limits to them without a clock of its
// own. Test support: std::thread serves.

#include "Tools/Testing/AnswerWait.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace webtest
{
struct HttpRequestRecord
{
    std::string method;
    std::string target;
    // The header lines as they came, name and value.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool chunked = false;
    bool askedToContinue = false;
    // Seconds since the server started: when the request's head and body had come, and, for a
    // request the server never answered, when the client hung up (-1 while it has not, or for one
    // answered).
    double arrivedSeconds = 0.0;
    double hungUpSeconds = -1.0;

    // The first value of the name (ASCII case ignored), or empty.
    std::string Header(const std::string& name) const
    {
        for (const auto& header : headers)
        {
            if (SameName(header.first, name))
                return header.second;
        }
        return std::string();
    }
    int CountHeaders(const std::string& name) const
    {
        int count = 0;
        for (const auto& header : headers)
            count += SameName(header.first, name) ? 1 : 0;
        return count;
    }
    static bool SameName(const std::string& a, const std::string& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return tolower(static_cast<unsigned char>(x)) == tolower(static_cast<unsigned char>(y));
               });
    }
};

struct HttpReply
{
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // A "Content-Length" of the body's size is added unless the body goes chunked or this is false.
    bool contentLength = true;
    // The value "Content-Length" announces in place of the body's size.
    std::string announcedLength;
    bool chunked = false;
    // The body goes in pieces of this size (0: at once), with the delay between them.
    size_t pieceSize = 0;
    int pieceDelayMs = 0;
    // When given, the rest of the body goes only once this holds (it is polled; two minutes end a
    // test that never lets it go): a test that waits for the client to take the first piece knows
    // the client saw that piece alone, however loaded the machine.
    std::function<bool()> restWaitsFor;
    // When given, each piece after the first goes only once this holds of the bytes sent so far (it
    // is polled; two minutes end a test that never lets it go): a test that lets the next piece go
    // once it saw the bytes before it sees every piece of a slow body, however loaded the machine.
    std::function<bool(size_t sent)> pieceWaitsFor;
    // The connection is closed after this many body bytes (the rest never goes).
    size_t dropAfter = std::string::npos;
    // Sent instead of everything above when not empty.
    std::string raw;
    bool closeConnection = false;
    // The reply goes only after this pause.
    int delayMs = 0;
    // Nothing goes: the connection is held until the client closes it.
    bool neverAnswer = false;
};

// A reply of the status and body with the headers given.
inline HttpReply Reply(int status, const std::string& body = std::string(),
                       std::vector<std::pair<std::string, std::string>> headers = {})
{
    HttpReply reply;
    reply.status = status;
    reply.reason = status == 200 ? "OK" : (status == 201 ? "Created" : (status == 404 ? "Not Found" : "Status"));
    reply.body = body;
    reply.headers = std::move(headers);
    return reply;
}

// One part of a multipart form as a script's form writes it (text parts have no file name and are
// typed as UTF-8 text), and the whole body such parts make between lines of the boundary: what a
// test holds a received form to, byte for byte.
struct FormPart
{
    std::string name;
    std::string fileName;
    std::string type;
    std::string contents;
};

inline std::string MultipartBody(const std::string& boundary, const std::vector<FormPart>& parts)
{
    std::string body;
    for (const FormPart& part : parts)
    {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
        if (!part.fileName.empty())
            body += "; filename=\"" + part.fileName + "\"";
        body += "\r\nContent-Type: " + (part.fileName.empty() ? "text/plain; charset=utf-8" : part.type) + "\r\n\r\n" +
                part.contents + "\r\n";
    }
    return body + "--" + boundary + "--\r\n";
}

// The boundary a multipart Content-Type names; empty without one.
inline std::string BoundaryOf(const std::string& contentType)
{
    const size_t at = contentType.find("boundary=");
    return at == std::string::npos ? std::string() : contentType.substr(at + 9);
}

class LocalHttpServer
{
public:
    typedef std::function<HttpReply(const HttpRequestRecord&)> Handler;

    explicit LocalHttpServer(Handler handler) : m_Handler(std::move(handler)), m_Start(std::chrono::steady_clock::now())
    {
        m_Listen = socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt(m_Listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (bind(m_Listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_Listen, 64) != 0)
        {
            close(m_Listen);
            m_Listen = -1;
            return;
        }
        socklen_t length = sizeof(address);
        getsockname(m_Listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
        m_Acceptor = std::thread([this] { AcceptLoop(); });
    }

    ~LocalHttpServer()
    {
        m_Stopping = true;
        if (m_Listen >= 0)
            shutdown(m_Listen, SHUT_RDWR);
        if (m_Acceptor.joinable())
            m_Acceptor.join();
        if (m_Listen >= 0)
            close(m_Listen);
        std::vector<std::thread> connections;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            for (int fd : m_OpenConnections)
                shutdown(fd, SHUT_RDWR);
            connections.swap(m_Connections);
        }
        for (std::thread& connection : connections)
            connection.join();
    }

    bool IsListening() const { return m_Listen >= 0; }
    int Port() const { return m_Port; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }

    std::vector<HttpRequestRecord> Requests() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests;
    }
    size_t RequestCount() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests.size();
    }
    // The requests heard so far are dropped: a server that outlives one run of the tests (the
    // games' servers live as long as the program) hears the next run's alone.
    void ForgetRequests()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Requests.clear();
        ++m_Generation;
    }
    int ConnectionCount() const { return m_ConnectionCount.load(); }

private:
    void AcceptLoop()
    {
        while (!m_Stopping)
        {
            const int fd = accept(m_Listen, nullptr, nullptr);
            if (fd < 0)
                return;
            int yes = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
            ++m_ConnectionCount;
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_OpenConnections.push_back(fd);
            m_Connections.emplace_back([this, fd] { Serve(fd); });
        }
    }

    void Serve(int fd)
    {
        std::string pending;
        for (;;)
        {
            HttpRequestRecord request;
            if (!ReadRequest(fd, pending, request))
                break;
            request.arrivedSeconds = SecondsSinceStart();
            size_t index = 0;
            uint64_t generation = 0;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                index = m_Requests.size();
                generation = m_Generation;
                m_Requests.push_back(request);
            }
            const HttpReply reply = m_Handler(request);
            if (reply.neverAnswer)
            {
                HoldUntilHungUp(fd, index, generation);
                break;
            }
            for (int waited = 0; waited < reply.delayMs && !m_Stopping; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!SendReply(fd, reply) || reply.closeConnection || !reply.raw.empty() ||
                reply.dropAfter != std::string::npos)
                break;
        }
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_OpenConnections.erase(std::remove(m_OpenConnections.begin(), m_OpenConnections.end(), fd), m_OpenConnections.end());
        close(fd);
    }

    double SecondsSinceStart() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count();
    }

    // Reads and drops whatever comes until the client closes the connection (or the server stops,
    // which shuts it down), then notes the time on the request's record.
    void HoldUntilHungUp(int fd, size_t index, uint64_t generation)
    {
        std::string ignored;
        while (Fill(fd, ignored))
            ignored.clear();
        const double hungUp = SecondsSinceStart();
        std::lock_guard<std::mutex> lock(m_Mutex);
        // A record forgotten meanwhile is not this one.
        if (generation == m_Generation && index < m_Requests.size())
            m_Requests[index].hungUpSeconds = hungUp;
    }

    // More bytes into pending; false when the peer closed or the server stops.
    static bool Fill(int fd, std::string& pending)
    {
        char buffer[65536];
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return false;
        pending.append(buffer, static_cast<size_t>(n));
        return true;
    }

    static bool ReadLine(int fd, std::string& pending, std::string& line)
    {
        size_t end;
        while ((end = pending.find("\r\n")) == std::string::npos)
        {
            if (!Fill(fd, pending))
                return false;
        }
        line = pending.substr(0, end);
        pending.erase(0, end + 2);
        return true;
    }

    static bool ReadBytes(int fd, std::string& pending, size_t count, std::string& out)
    {
        while (pending.size() < count)
        {
            if (!Fill(fd, pending))
                return false;
        }
        out.append(pending, 0, count);
        pending.erase(0, count);
        return true;
    }

    bool ReadRequest(int fd, std::string& pending, HttpRequestRecord& request)
    {
        std::string line;
        if (!ReadLine(fd, pending, line))
            return false;
        const size_t first = line.find(' ');
        const size_t second = line.find(' ', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            return false;
        request.method = line.substr(0, first);
        request.target = line.substr(first + 1, second - first - 1);
        for (;;)
        {
            if (!ReadLine(fd, pending, line))
                return false;
            if (line.empty())
                break;
            const size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t") == std::string::npos ? value.size() : value.find_first_not_of(" \t"));
            request.headers.emplace_back(line.substr(0, colon), value);
        }
        request.chunked = request.Header("Transfer-Encoding") == "chunked";
        request.askedToContinue = request.Header("Expect") == "100-continue";
        if (request.askedToContinue)
            SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
        if (request.chunked)
        {
            for (;;)
            {
                if (!ReadLine(fd, pending, line))
                    return false;
                const size_t size = strtoul(line.c_str(), nullptr, 16);
                if (size == 0)
                {
                    ReadLine(fd, pending, line);
                    break;
                }
                if (!ReadBytes(fd, pending, size, request.body) || !ReadLine(fd, pending, line))
                    return false;
            }
        }
        else
        {
            const std::string length = request.Header("Content-Length");
            if (!length.empty() && !ReadBytes(fd, pending, strtoul(length.c_str(), nullptr, 10), request.body))
                return false;
        }
        return true;
    }

    static bool SendAll(int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    static bool SendAll(int fd, const std::string& text) { return SendAll(fd, text.data(), text.size()); }

    bool SendBody(int fd, const HttpReply& reply)
    {
        const size_t limit = std::min(reply.dropAfter, reply.body.size());
        const size_t piece = reply.pieceSize == 0 ? std::max<size_t>(limit, 1) : reply.pieceSize;
        for (size_t at = 0; at < limit && !m_Stopping; at += piece)
        {
            const size_t n = std::min(piece, limit - at);
            if (reply.chunked)
            {
                char size[32];
                snprintf(size, sizeof(size), "%zx\r\n", n);
                if (!SendAll(fd, size))
                    return false;
            }
            if (!SendAll(fd, reply.body.data() + at, n) || (reply.chunked && !SendAll(fd, "\r\n")))
                return false;
            if (at == 0 && reply.restWaitsFor && at + n < limit)
            {
                testwait::Until([&] { return m_Stopping || reply.restWaitsFor(); });
            }
            if (reply.pieceWaitsFor && at + n < limit)
                testwait::Until([&] { return m_Stopping || reply.pieceWaitsFor(at + n); });
            if (reply.pieceDelayMs > 0 && at + n < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.pieceDelayMs));
        }
        if (reply.dropAfter != std::string::npos)
            return false;
        return !reply.chunked || SendAll(fd, "0\r\n\r\n");
    }

    bool SendReply(int fd, const HttpReply& reply)
    {
        if (!reply.raw.empty())
            return SendAll(fd, reply.raw);
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
        for (const auto& header : reply.headers)
            head += header.first + ": " + header.second + "\r\n";
        if (reply.chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else if (!reply.announcedLength.empty())
            head += "Content-Length: " + reply.announcedLength + "\r\n";
        else if (reply.contentLength)
            head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        if (reply.closeConnection)
            head += "Connection: close\r\n";
        head += "\r\n";
        return SendAll(fd, head) && SendBody(fd, reply);
    }

    Handler m_Handler;
    std::chrono::steady_clock::time_point m_Start;
    int m_Listen = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stopping{false};
    std::atomic<int> m_ConnectionCount{0};
    std::thread m_Acceptor;
    mutable std::mutex m_Mutex;
    std::vector<std::thread> m_Connections;
    std::vector<int> m_OpenConnections;
    std::vector<HttpRequestRecord> m_Requests;
    // Counts the forgettings, so that a held request's hang-up lands only on its own record.
    uint64_t m_Generation = 0;
};
} // namespace webtest
