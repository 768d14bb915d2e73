#pragma once
// Web socket peers for the transport's tests: a free TCP port on 127.0.0.1, a check that something
// accepts there, a raw peer that completes the opening handshake and then stays silent, and
// browser-like libwebsockets clients speaking "zanthgame", serviced by the test's own thread.

#include <libwebsockets.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace WebSocketTest
{
inline sockaddr_in LoopbackAddress(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A TCP socket connected to the port on 127.0.0.1, or -1.
inline int ConnectTcp(uint16_t port)
{
    int descriptor = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = LoopbackAddress(port);
    if (connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

// A TCP port nothing listens on right now.
inline uint16_t FreeTcpPort()
{
    int descriptor = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = LoopbackAddress(0);
    bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
    close(descriptor);
    return ntohs(address.sin_port);
}

inline bool Accepts(uint16_t port)
{
    const int descriptor = ConnectTcp(port);
    if (descriptor < 0)
        return false;
    close(descriptor);
    return true;
}

// A peer that completes the opening handshake and then never says a word again (nor answers pings).
inline int SilentPeer(uint16_t port)
{
    const int descriptor = ConnectTcp(port);
    if (descriptor < 0)
        return -1;
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Protocol: zanthgame\r\n"
                                "Sec-WebSocket-Version: 13\r\n\r\n";
    if (send(descriptor, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size()))
    {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

// One browser-like peer: a libwebsockets client speaking "zanthgame", serviced by the test's thread.
struct WsClient
{
    bool established = false;
    bool closed = false;
    bool failed = false;
    bool closeRequested = false;
    std::vector<std::vector<uint8_t>> received;
    std::deque<std::vector<uint8_t>> outgoing;
    lws* connection = nullptr;

    static int Callback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t length)
    {
        WsClient* client = static_cast<WsClient*>(lws_get_opaque_user_data(wsi));
        if (client == nullptr)
            return 0;
        switch (reason)
        {
        case LWS_CALLBACK_CLIENT_ESTABLISHED:
            client->established = true;
            if (!client->outgoing.empty())
                lws_callback_on_writable(wsi);
            break;
        case LWS_CALLBACK_CLIENT_RECEIVE:
        {
            const uint8_t* bytes = static_cast<const uint8_t*>(in);
            client->received.emplace_back(bytes, bytes + length);
            break;
        }
        case LWS_CALLBACK_CLIENT_WRITEABLE:
        {
            if (client->closeRequested)
                return -1;
            if (client->outgoing.empty())
                break;
            std::vector<uint8_t> frame(LWS_PRE + client->outgoing.front().size());
            if (!client->outgoing.front().empty())
                std::memcpy(frame.data() + LWS_PRE, client->outgoing.front().data(), client->outgoing.front().size());
            lws_write(wsi, frame.data() + LWS_PRE, client->outgoing.front().size(), LWS_WRITE_BINARY);
            client->outgoing.pop_front();
            if (!client->outgoing.empty())
                lws_callback_on_writable(wsi);
            break;
        }
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
            client->failed = true;
            client->connection = nullptr;
            break;
        case LWS_CALLBACK_CLIENT_CLOSED:
            client->closed = true;
            client->connection = nullptr;
            break;
        default:
            break;
        }
        return 0;
    }

    void Send(std::vector<uint8_t> frame)
    {
        outgoing.push_back(std::move(frame));
        if (connection != nullptr && established)
            lws_callback_on_writable(connection);
    }
    void Close()
    {
        closeRequested = true;
        if (connection != nullptr)
            lws_callback_on_writable(connection);
    }
};

inline lws_protocols g_ClientProtocols[] = {
    {"zanthgame", WsClient::Callback, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

struct WsClientContext
{
    WsClientContext()
    {
        lws_set_log_level(LLL_ERR, nullptr);
        lws_context_creation_info info;
        std::memset(&info, 0, sizeof(info));
        info.port = CONTEXT_PORT_NO_LISTEN;
        info.protocols = g_ClientProtocols;
        info.gid = -1;
        info.uid = -1;
        context = lws_create_context(&info);
    }
    ~WsClientContext()
    {
        if (context != nullptr)
            lws_context_destroy(context);
    }
    void Connect(WsClient& client, uint16_t port)
    {
        lws_client_connect_info info;
        std::memset(&info, 0, sizeof(info));
        info.context = context;
        info.address = "127.0.0.1";
        info.port = port;
        info.path = "/";
        info.host = "127.0.0.1";
        info.origin = "127.0.0.1";
        info.protocol = "zanthgame";
        info.opaque_user_data = &client;
        client.connection = lws_client_connect_via_info(&info);
        if (client.connection == nullptr)
            client.failed = true;
    }
    void Service() { lws_service_tsi(context, -1, 0); }

    lws_context* context = nullptr;
};
} // namespace WebSocketTest
