// libFuzzer target of the multiplayer kit's datagram handling: every datagram is a stranger's or a
// connected peer's, and none may crash the peer, make it read past what arrived or ask for memory
// that nothing needs. Each input is a peer set-up byte and a run of timed datagrams
// (KitDatagramFuzzInput.h), handed to a detached peer one by one; what it makes of them is taken
// as its owner takes it, calls by name included.

#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/MessageIdentifiers.h"
#include "Platform/RakNetKit/RPCFacility.h"
#include "Platform/RakNetKit/RakPeer.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Tools/Fuzz/KitDatagramFuzzInput.h"

#include <cstdlib>
#include <vector>

using namespace RakNetKit;

namespace
{
bool KitFuzzDropConsole(int, const char*, va_list)
{
    return false;
}

// Reads what a call's arguments hold, as a game's function would.
void KitFuzzFunction(RPCParameters* parameters)
{
    BitStream arguments(parameters->input, (parameters->numberOfBitsOfData + 7) / 8, false);
    uint32_t value = 0;
    while (arguments.GetNumberOfUnreadBits() >= 32 && arguments.Read(value))
    {
    }
}

void KitFuzzTakePackets(RakPeer& peer, uint64_t now)
{
    while (Packet* packet = peer.ReceiveForTests(now))
    {
        const uint8_t first = packet->length > 0 ? packet->data[0] : 0;
        const bool call = first == ID_RPC || (first == ID_TIMESTAMP && packet->length > 9 && packet->data[9] == ID_RPC);
        if (call)
            peer.GetRPCFacility().Dispatch(packet->data, packet->length, packet->systemAddress);
        peer.DeallocatePacket(packet);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)argc;
    (void)argv;
    SetMainThreadID();
    InitializeMainThreadAllocators();
    InstallLog();
    if (getenv("ZANTH_FUZZ_VERBOSE") == nullptr)
        SetConsolePrintfOverride(KitFuzzDropConsole);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t setup = data[0];
    RakPeer* peer = static_cast<RakPeer*>(CreateRakPeer());
    uint64_t now = kKitFuzzStartMs;
    if (peer->StartDetachedForTests(kKitFuzzMaximumConnections + 1, kKitFuzzKey[0], kKitFuzzKey[1]))
    {
        peer->SetMaximumIncomingConnections(kKitFuzzMaximumConnections);
        if (setup & kKitFuzzPassword)
            peer->SetIncomingPassword(kKitFuzzPasswordText, sizeof(kKitFuzzPasswordText) - 1);
        peer->SetOccasionalPing((setup & kKitFuzzOccasionalPing) != 0);
        peer->GetRPCFacility().Register(kKitFuzzFunction, KitFuzzFunction);
        const SystemAddress from = KitFuzzPeerAddress();
        if (setup & kKitFuzzClient)
            peer->ConnectForTests(from, now);
        size_t at = 1;
        while (at + 3 <= size)
        {
            now += data[at] * kKitFuzzStepMs;
            size_t length = (static_cast<size_t>(data[at + 1]) << 8) | data[at + 2];
            at += 3;
            if (length > size - at)
                length = size - at;
            // The datagram in a block of its own size, so that a read past its end is seen.
            std::vector<uint8_t> datagram(data + at, data + at + length);
            at += length;
            peer->HandleDatagramForTests(datagram.data(), static_cast<uint32_t>(datagram.size()), from, now);
            peer->UpdateForTests(now);
            KitFuzzTakePackets(*peer, now);
        }
        peer->Shutdown(0, 0, LOW_PRIORITY);
    }
    DestroyRakPeer(peer);
    return 0;
}
