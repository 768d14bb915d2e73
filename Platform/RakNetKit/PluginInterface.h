#pragma once
// The one interface through which plug-ins (the NAT punch-through client, the NAT type detection
// client, the lightweight database client) attach to a peer. A plug-in sees every packet before the
// peer hands it out and may consume it; it also sees the messages that unconnected systems send
// with `RakPeerInterface::SendUnconnectedMessage`, which reach no one else.
//
// A plug-in is its owner's: it stays alive while it is attached, and is detached before it goes.
// Threads: every call runs on the thread that calls the peer's Receive (or Shutdown, for
// OnShutdown), never on the kit's own thread.

#include "Platform/RakNetKit/RakNetTypes.h"

namespace RakNetKit
{
class RakPeerInterface;

enum PluginReceiveResult
{
    // The packet goes on to the next plug-in and then to the caller of Receive.
    RR_CONTINUE_PROCESSING = 0,
    // The plug-in used the packet; the peer releases it.
    RR_STOP_PROCESSING_AND_DEALLOCATE = 1,
};

class PluginInterface
{
public:
    virtual ~PluginInterface() {}

    virtual void OnAttach(RakPeerInterface* peer) { (void)peer; }
    virtual void OnDetach(RakPeerInterface* peer) { (void)peer; }
    // Once per Receive, before any packet is taken.
    virtual void Update(RakPeerInterface* peer) { (void)peer; }
    // `unconnected` marks a message of SendUnconnectedMessage: it is released whatever the result.
    virtual PluginReceiveResult OnReceive(RakPeerInterface* peer, Packet* packet, bool unconnected)
    {
        (void)peer;
        (void)packet;
        (void)unconnected;
        return RR_CONTINUE_PROCESSING;
    }
    // Before the peer closes its connections and its socket.
    virtual void OnShutdown(RakPeerInterface* peer) { (void)peer; }
};
} // namespace RakNetKit
