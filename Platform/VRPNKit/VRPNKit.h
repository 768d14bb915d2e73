#pragma once
// The project's own tracker-client layer: the three remotes (tracker, analog, button) with their
// change handlers, `mainloop` and the shared connection's `connected`. There is no tracker library
// in this system's distribution, so this layer speaks only a small protocol of its own over TCP,
// which the test server (Tools/Testing/VRPNServer) serves; it reaches no other server.
//
// Protocol (text lines ending in '\n', at most kVrpnMaxLine bytes; longer or malformed lines are
// dropped):
//   client -> server  "SUB <device>"                        once per remote on each connect
//   server -> client  "B <device> <button> <state>"          a button's new state (0 released)
//                     "A <device> <count> <v0> ... <vN-1>"   an analog report of count channels
//                     "T <device> <sensor> <px> <py> <pz> <qx> <qy> <qz> <qw>"
// A remote is named "<device>@<host>:<port>"; remotes of one host and port share one connection.
// A connection that is not up retries at most once a second from `mainloop`.
//
// Threads: one thread (the caller's) for everything; handlers run inside `mainloop`.
#include <cstdint>
#include <string>

enum
{
    kVrpnMaxLine = 4096,
    kVrpnMaxAnalogChannels = 128,
};

struct vrpn_BUTTONCB
{
    int32_t button;
    int32_t state;
};

struct vrpn_ANALOGCB
{
    int32_t num_channel;
    double channel[kVrpnMaxAnalogChannels];
};

struct vrpn_TRACKERCB
{
    int32_t sensor;
    double pos[3];
    double quat[4];
};

typedef void (*vrpn_BUTTONCHANGEHANDLER)(void* userdata, const vrpn_BUTTONCB info);
typedef void (*vrpn_ANALOGCHANGEHANDLER)(void* userdata, const vrpn_ANALOGCB info);
typedef void (*vrpn_TRACKERCHANGEHANDLER)(void* userdata, const vrpn_TRACKERCB info);

class vrpn_Connection;

// Shared by every remote of one host and port; counted, freed with its last remote.
class vrpn_Connection
{
public:
    // Non-zero while the TCP connection to the server is up.
    int16_t connected() const;
    // Connects or retries, then reads and dispatches every complete line. Each remote's mainloop
    // calls it; a second call within the same remote loop pass is cheap.
    void mainloop();

    // The socket and line state, private to the layer's source.
    struct Impl;

private:
    friend class vrpn_BaseRemote;
    explicit vrpn_Connection(Impl* impl) : m_Impl(impl) {}
    Impl* m_Impl;
};

// What the three remotes share: the name's device and connection, and the subscription.
class vrpn_BaseRemote
{
public:
    vrpn_BaseRemote(const vrpn_BaseRemote&) = delete;
    vrpn_BaseRemote& operator=(const vrpn_BaseRemote&) = delete;
    virtual ~vrpn_BaseRemote();
    // Services the connection; the handlers of reports for this device run in here.
    void mainloop();
    // The shared connection, or null when the name has no "@host:port".
    vrpn_Connection* connectionPtr() { return m_Connection; }

protected:
    // name: "<device>@<host>:<port>"; connection must be null (the name designates it).
    vrpn_BaseRemote(const char* name, vrpn_Connection* connection);
    friend struct vrpn_ConnectionDispatch;
    virtual void HandleLine(char kind, const char* arguments) = 0;

private:
    std::string m_Device;
    vrpn_Connection* m_Connection;
};

class vrpn_Button_Remote : public vrpn_BaseRemote
{
public:
    explicit vrpn_Button_Remote(const char* name, vrpn_Connection* connection = nullptr);
    // False when the handler is null.
    bool register_change_handler(void* userdata, vrpn_BUTTONCHANGEHANDLER handler);

private:
    void HandleLine(char kind, const char* arguments) override;
    vrpn_BUTTONCHANGEHANDLER m_Handler = nullptr;
    void* m_UserData = nullptr;
};

class vrpn_Analog_Remote : public vrpn_BaseRemote
{
public:
    explicit vrpn_Analog_Remote(const char* name, vrpn_Connection* connection = nullptr);
    bool register_change_handler(void* userdata, vrpn_ANALOGCHANGEHANDLER handler);

private:
    void HandleLine(char kind, const char* arguments) override;
    vrpn_ANALOGCHANGEHANDLER m_Handler = nullptr;
    void* m_UserData = nullptr;
};

class vrpn_Tracker_Remote : public vrpn_BaseRemote
{
public:
    explicit vrpn_Tracker_Remote(const char* name, vrpn_Connection* connection = nullptr);
    // sensor -1: every sensor; another number: that sensor's reports only.
    bool register_change_handler(void* userdata, vrpn_TRACKERCHANGEHANDLER handler, int32_t sensor = -1);

private:
    void HandleLine(char kind, const char* arguments) override;
    vrpn_TRACKERCHANGEHANDLER m_Handler = nullptr;
    void* m_UserData = nullptr;
    int32_t m_Sensor = -1;
};
