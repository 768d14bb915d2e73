// Writes the starting corpus of the transport receive fuzzer into a folder: runs of datagrams of
// every layout the transport reads (data packets with each QoS, combined messages and fragments,
// connection requests, pings, disconnects, relay answers, broadcasts of the host's credentials and
// of others) for each host set-up, with broadcast credentials set and without, and the short and
// malformed forms the reader refuses. Usage: transport-receive-fuzz-seeds <folder>

#include "Runtime/Transport/TransportConfig.h"
#include "Runtime/Transport/WireFormat.h"
#include "Tools/Fuzz/TransportFuzzInput.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
typedef std::vector<uint8_t> Datagram;

void AppendDatagram(std::vector<uint8_t>& input, const Datagram& datagram)
{
    input.push_back(static_cast<uint8_t>(datagram.size() >> 8));
    input.push_back(static_cast<uint8_t>(datagram.size()));
    input.insert(input.end(), datagram.begin(), datagram.end());
}

Datagram System(uint8_t type, uint16_t receiver, size_t size, const uint8_t* session = kTransportFuzzSession)
{
    Datagram bytes(size, 0);
    uint8_t header[kSystemHeaderSize];
    WriteSystemHeader(header, type, 3, session, 7, receiver);
    for (size_t i = 0; i < size && i < sizeof(header); ++i)
        bytes[i] = header[i];
    return bytes;
}

// A message on the channel with the QoS fields its QoS has.
Datagram Message(uint8_t channel, uint8_t qos, uint16_t reliableId, uint8_t sequence, const Datagram& payload)
{
    const QosDescriptor& descriptor = GetQosDescriptor(qos);
    Datagram bytes(descriptor.headerSize, 0);
    bytes[0] = channel;
    WriteBigEndian16(bytes.data() + 1, static_cast<uint16_t>(descriptor.headerSize + payload.size()));
    size_t at = 3;
    if (descriptor.flags & kQosReliable)
    {
        WriteBigEndian16(bytes.data() + at, reliableId);
        at += 2;
    }
    if (descriptor.flags & kQosFragmented)
    {
        bytes[at] = 1;
        bytes[at + 1] = 0;
        bytes[at + 2] = 2;
    }
    else if (descriptor.flags & (kQosLatestOnly | kQosOrdered))
    {
        bytes[at] = sequence;
    }
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

Datagram DataHeader(uint8_t setup, uint16_t packetId)
{
    Datagram bytes(6, 0);
    WriteBigEndian16(bytes.data(), 1);
    WriteBigEndian16(bytes.data() + 2, packetId);
    bytes[4] = kTransportFuzzSession[0];
    bytes[5] = kTransportFuzzSession[1];
    const uint8_t acks = setup & 3;
    if (acks == 1)
        bytes.insert(bytes.end(), {0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    else if (acks >= 2)
        bytes.insert(bytes.end(), {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    return bytes;
}

// A broadcast of the credentials from port 4321 with the payload.
Datagram Broadcast(uint32_t key, uint32_t version, uint32_t subversion, const Datagram& payload)
{
    Datagram bytes(kBroadcastHeaderSize, 0);
    bytes[2] = kBroadcastPacket;
    WriteBigEndian16(bytes.data() + 3, 4321);
    WriteBigEndian32(bytes.data() + 5, key);
    WriteBigEndian32(bytes.data() + 41, version);
    WriteBigEndian32(bytes.data() + 45, subversion);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

bool WriteSeed(const std::string& folder, int index, const std::vector<uint8_t>& input)
{
    std::string path = folder + "/seed-" + std::to_string(index) + ".znet";
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = fwrite(input.data(), 1, input.size(), file) == input.size();
    return fclose(file) == 0 && written;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: transport-receive-fuzz-seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    int written = 0;
    for (uint8_t setup : {0, 1, 2, 1 | kTransportFuzzSmallEventPool, 2 | kTransportFuzzLongPrefixes,
                          1 | kTransportFuzzBroadcastCredentials,
                          1 | kTransportFuzzSmallEventPool | kTransportFuzzBroadcastCredentials})
    {
        const ConnectionConfig config = MakeTransportFuzzConfig(setup);
        std::vector<std::vector<Datagram>> runs;

        // Data packets: one message of every channel, then all of them in one packet.
        std::vector<Datagram> messages;
        Datagram all = DataHeader(setup, 1000);
        for (uint8_t channel = 0; channel < config.GetChannelCount(); ++channel)
        {
            Datagram message = Message(channel, config.GetChannel(channel), static_cast<uint16_t>(channel + 1), 1,
                                       Datagram{1, 2, 3, 4});
            Datagram packet = DataHeader(setup, static_cast<uint16_t>(channel + 1));
            packet.insert(packet.end(), message.begin(), message.end());
            messages.push_back(packet);
            all.insert(all.end(), message.begin(), message.end());
        }
        runs.push_back(messages);
        runs.push_back({all});
        // A combined message and two fragments that complete a message.
        if ((setup & 3) != 0)
        {
            const size_t prefix = (setup & kTransportFuzzLongPrefixes) ? 2 : 1;
            Datagram combined = DataHeader(setup, 50);
            Datagram body;
            for (uint8_t part = 0; part < 3; ++part)
            {
                if (prefix == 2)
                    body.push_back(0);
                body.push_back(2);
                body.insert(body.end(), {part, part});
            }
            Datagram header = Message(3, 3, 9, 0, {});
            WriteBigEndian16(header.data() + 1, static_cast<uint16_t>(0x8000 | (header.size() + body.size())));
            combined.insert(combined.end(), header.begin(), header.end());
            combined.insert(combined.end(), body.begin(), body.end());
            Datagram first = DataHeader(setup, 51), second = DataHeader(setup, 52);
            Datagram fragment0 = Message(1, 1, 0, 0, {7, 7});
            Datagram fragment1 = Message(1, 1, 0, 0, {8, 8});
            fragment1[4] = 1;
            first.insert(first.end(), fragment0.begin(), fragment0.end());
            second.insert(second.end(), fragment1.begin(), fragment1.end());
            runs.push_back({combined, first, second});
        }

        // System packets of every type, at their sizes and one byte short.
        std::vector<Datagram> system;
        Datagram request = System(kConnectRequestPacket, 0, kConnectRequestSize);
        uint32_t crc = __builtin_bswap32(ComputeConfigCrc(config, config.GetChannels(), config.GetChannelCount()));
        WriteBigEndian32(request.data() + kRequestVersionOffset, kTransportProtocolVersion);
        WriteBigEndian32(request.data() + kRequestCrcOffset, crc);
        system.push_back(request);
        Datagram relayed = System(kRelayConnectRequestPacket, 0, kRelayConnectRequestSize);
        WriteBigEndian32(relayed.data() + kRequestVersionOffset, kTransportProtocolVersion);
        WriteBigEndian32(relayed.data() + kRequestCrcOffset, crc);
        system.push_back(relayed);
        for (uint8_t reason : {0, 4, 9, 10, 77})
        {
            Datagram disconnect = System(kDisconnectPacket, 1, kDisconnectSize);
            disconnect[kDisconnectReasonOffset] = reason;
            system.push_back(disconnect);
        }
        system.push_back(System(kPingPacket, 1, kPingSize));
        system.push_back(System(kPingPacket, 2, kPingSize, kTransportFuzzAcceptingSession));
        system.push_back(Datagram{0, 0, 5, 0, 0, 0, 0, 7, 0, 7});
        system.push_back(Datagram{0, 0, 5, 2, 0, 3, 0, 7, 0, 8});
        system.push_back(Datagram{0, 0, 6, 8, 7, 6, 5, 4, 3, 2, 1});
        Datagram broadcast(kBroadcastHeaderSize + 3, 0);
        broadcast[2] = kBroadcastPacket;
        system.push_back(broadcast);
        for (uint8_t type : {0, 7, 8, 10})
            system.push_back(System(type, 0, 20));
        runs.push_back(system);
        // Broadcasts: of the host's credentials, more than it holds (the oldest give way) with
        // payloads of every length up to a few bytes, between them data for the connection, and of
        // zero and of other credentials.
        std::vector<Datagram> broadcasts;
        for (uint8_t i = 0; i < 40; ++i)
        {
            Datagram own = Broadcast(kTransportFuzzBroadcastKey, kTransportFuzzBroadcastVersion,
                                     kTransportFuzzBroadcastSubversion, Datagram(i % 6, i));
            broadcasts.push_back(own);
            if (i % 10 == 9)
                broadcasts.push_back(messages.front());
        }
        broadcasts.push_back(Broadcast(0, 0, 0, {1, 2}));
        broadcasts.push_back(Broadcast(kTransportFuzzBroadcastKey, kTransportFuzzBroadcastVersion,
                                       kTransportFuzzBroadcastSubversion + 1, {3}));
        runs.push_back(broadcasts);
        std::vector<Datagram> shortened;
        for (const Datagram& datagram : system)
            shortened.push_back(Datagram(datagram.begin(), datagram.end() - 1));
        shortened.push_back(Datagram{0, 1, 2});
        runs.push_back(shortened);

        for (const std::vector<Datagram>& run : runs)
        {
            std::vector<uint8_t> input(1, setup);
            for (const Datagram& datagram : run)
                AppendDatagram(input, datagram);
            if (!WriteSeed(folder, written++, input))
            {
                fprintf(stderr, "transport-receive-fuzz-seeds: cannot write into %s\n", folder.c_str());
                return 1;
            }
        }
    }
    printf("%d seeds\n", written);
    return 0;
}
