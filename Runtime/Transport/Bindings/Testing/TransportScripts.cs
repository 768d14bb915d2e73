// Scripts of the transport's binding tests: each check runs a whole exchange through
// NetworkTransport and answers a line of what it saw, or the text of the exception it caught.
using System;
using System.Text;
using ZanthEngine.Networking;
using ZanthTesting;

namespace ZanthTests
{
    public static class TransportChecks
    {
        static ConnectionConfig Config()
        {
            ConnectionConfig config = new ConnectionConfig();
            config.FragmentSize = 1000;
            config.AddChannel(QosType.Reliable);
            config.AddChannel(QosType.ReliableFragmented);
            return config;
        }

        // The next event of one host once it comes; Nothing only when none came within the answer
        // time.
        static NetworkEventType Next(int host, byte[] buffer, int bufferSize, out int connection, out int channel,
                                     out int size, out byte error)
        {
            NetworkEventType type = NetworkEventType.Nothing;
            int from = 0, on = 0, length = 0;
            byte failure = 0;
            AnswerWait.Until(() =>
            {
                type = NetworkTransport.ReceiveFromHost(host, out from, out on, buffer, bufferSize, out length,
                                                        out failure);
                return type != NetworkEventType.Nothing;
            });
            connection = from;
            channel = on;
            size = length;
            error = failure;
            return type;
        }

        static int WaitConnect(int host, StringBuilder seen)
        {
            int connection, channel, size;
            byte error;
            NetworkEventType type = Next(host, new byte[16], 16, out connection, out channel, out size, out error);
            seen.Append(type).Append(' ');
            return connection;
        }

        public static string TwoHosts(int portA, int portB)
        {
            StringBuilder seen = new StringBuilder();
            NetworkTransport.Init();
            try
            {
                HostTopology topology = new HostTopology(Config(), 4);
                int a = NetworkTransport.AddHost(topology, portA, "127.0.0.1");
                int b = NetworkTransport.AddHost(topology, portB, "127.0.0.1");
                byte error;
                int fromA = NetworkTransport.Connect(a, "127.0.0.1", portB, 0, out error);
                seen.Append(a).Append(' ').Append(b).Append(' ').Append(error).Append(" | ");
                WaitConnect(a, seen);
                int fromB = WaitConnect(b, seen);
                seen.Append("| ");

                byte[] hello = Encoding.ASCII.GetBytes("hello");
                // A size beyond the array is refused before anything is read past it.
                seen.Append(NetworkTransport.Send(a, fromA, 0, new byte[4], 100, out error)).Append(' ').Append(error).Append(' ');
                NetworkTransport.Send(a, fromA, 0, hello, hello.Length, out error);
                int connection, channel, size;
                // The script's size above its array: the message does not fit the array.
                byte[] small = new byte[4];
                NetworkEventType type = Next(b, small, 1000, out connection, out channel, out size, out error);
                seen.Append(type).Append(' ').Append(size).Append(' ').Append(error).Append(' ')
                    .Append(small[0] == 0 ? "untouched" : "written").Append(' ');
                // A size of no bytes, or below none, has no room whatever the array holds.
                foreach (int claimed in new int[] { 0, -1 })
                {
                    byte[] roomy = new byte[16];
                    type = Next(b, roomy, claimed, out connection, out channel, out size, out error);
                    seen.Append(type).Append(' ').Append(size).Append(' ').Append(error).Append(' ')
                        .Append(roomy[0] == 0 ? "untouched" : "written").Append(' ');
                }
                // The script's size exactly the message's: it fits.
                byte[] buffer = new byte[40000];
                type = Next(b, buffer, hello.Length, out connection, out channel, out size, out error);
                seen.Append(type).Append(' ').Append(connection == fromB).Append(' ').Append(channel).Append(' ')
                    .Append(size).Append(' ').Append(Encoding.ASCII.GetString(buffer, 0, size)).Append(" | ");

                byte[] large = new byte[30000];
                for (int i = 0; i < large.Length; ++i)
                    large[i] = (byte)(i * 7 + i / 256);
                seen.Append(NetworkTransport.Send(b, fromB, 1, large, large.Length, out error)).Append(' ');
                type = Next(a, buffer, buffer.Length, out connection, out channel, out size, out error);
                bool whole = size == large.Length;
                for (int i = 0; whole && i < large.Length; ++i)
                    whole = buffer[i] == large[i];
                seen.Append(type).Append(' ').Append(channel).Append(' ').Append(size).Append(' ')
                    .Append(whole ? "whole" : "damaged").Append(" | ");

                // A message of one byte, sent from and received into arrays of one byte.
                byte[] one = new byte[] { 0xA7 };
                seen.Append(NetworkTransport.Send(a, fromA, 0, one, one.Length, out error)).Append(' ');
                byte[] oneRoom = new byte[1];
                type = Next(b, oneRoom, oneRoom.Length, out connection, out channel, out size, out error);
                seen.Append(type).Append(' ').Append(size).Append(' ').Append(oneRoom[0]).Append(" | ");

                NetworkTransport.Disconnect(a, fromA, out error);
                type = Next(b, buffer, buffer.Length, out connection, out channel, out size, out error);
                seen.Append(type).Append(' ').Append(connection == fromB).Append(' ').Append(error);
            }
            finally
            {
                NetworkTransport.Shutdown();
            }
            return seen.ToString();
        }

        // B sends one message to the connections of A and C through one prepared multicast.
        public static string Multicast(int portA, int portB, int portC)
        {
            StringBuilder seen = new StringBuilder();
            NetworkTransport.Init();
            try
            {
                HostTopology topology = new HostTopology(Config(), 4);
                int a = NetworkTransport.AddHost(topology, portA, "127.0.0.1");
                int b = NetworkTransport.AddHost(topology, portB, "127.0.0.1");
                int c = NetworkTransport.AddHost(topology, portC, "127.0.0.1");
                byte error;
                NetworkTransport.Connect(a, "127.0.0.1", portB, 0, out error);
                NetworkTransport.Connect(c, "127.0.0.1", portB, 0, out error);
                WaitConnect(a, seen);
                WaitConnect(c, seen);
                int first = WaitConnect(b, seen);
                int second = WaitConnect(b, seen);
                seen.Append("| ");

                byte[] message = Encoding.ASCII.GetBytes("to all");
                seen.Append(NetworkTransport.StartSendMulticast(b, 0, message, message.Length, out error)).Append(' ');
                seen.Append(NetworkTransport.SendMulticast(b, first, out error)).Append(' ');
                seen.Append(NetworkTransport.Send(b, first, 0, message, message.Length, out error)).Append(' ')
                    .Append(error).Append(' ');
                seen.Append(NetworkTransport.SendMulticast(b, second, out error)).Append(' ');
                seen.Append(NetworkTransport.FinishSendMulticast(b, out error)).Append(" | ");

                byte[] buffer = new byte[100];
                int connection, channel, size;
                foreach (int host in new int[] { a, c })
                {
                    NetworkEventType type = Next(host, buffer, buffer.Length, out connection, out channel, out size, out error);
                    seen.Append(type).Append(' ').Append(Encoding.ASCII.GetString(buffer, 0, size)).Append(' ');
                }
            }
            finally
            {
                NetworkTransport.Shutdown();
            }
            return seen.ToString().TrimEnd();
        }

        // The listening host of the broadcast checks, kept between the two calls.
        static int s_Listener = -1;

        // A listening host with credentials 1/1/1 hears the announcement of another host of the
        // same game; then it takes other credentials and the same sender announces "other game".
        // The test waits until the listener has refused an announcement (its warning), and
        // BroadcastAfterOtherCredentials answers what it heard.
        public static string BroadcastStart(int listenPort, int senderPort)
        {
            StringBuilder seen = new StringBuilder();
            NetworkTransport.Init();
            try
            {
                HostTopology topology = new HostTopology(Config(), 2);
                int listener = NetworkTransport.AddHost(topology, listenPort, "127.0.0.1");
                int sender = NetworkTransport.AddHost(topology, senderPort, "127.0.0.1");
                byte error;
                NetworkTransport.SetBroadcastCredentials(listener, 1, 1, 1, out error);
                // The parameters are checked before the host.
                NetworkTransport.StartBroadcastDiscovery(99, 0, 1, 1, 1, null, 0, 100, out error);
                seen.Append(error).Append(' ');
                NetworkTransport.StartBroadcastDiscovery(99, 65535, 1, 1, 1, null, 0, 100, out error);
                seen.Append(error).Append(' ');
                NetworkTransport.StartBroadcastDiscovery(99, listenPort, 1, 1, 1, null, 0, 100, out error);
                seen.Append(error).Append(" | ");

                byte[] payload = Encoding.ASCII.GetBytes("zanth game");
                seen.Append(NetworkTransport.StartBroadcastDiscovery(sender, listenPort, 1, 1, 1, payload, payload.Length,
                                                                     200, out error)).Append(' ')
                    .Append(NetworkTransport.IsBroadcastDiscoveryRunning()).Append(" | ");
                byte[] buffer = new byte[100];
                int connection, channel, size;
                NetworkEventType type = Next(listener, buffer, buffer.Length, out connection, out channel, out size, out error);
                int port;
                string address = NetworkTransport.GetBroadcastConnectionInfo(listener, out port, out error);
                seen.Append(type).Append(' ').Append(address).Append(' ').Append(port == senderPort).Append(' ');
                byte[] small = new byte[4];
                NetworkTransport.GetBroadcastConnectionMessage(listener, small, 100, out size, out error);
                seen.Append(size).Append(' ').Append(error).Append(' ');
                NetworkTransport.GetBroadcastConnectionMessage(listener, buffer, buffer.Length, out size, out error);
                seen.Append(Encoding.ASCII.GetString(buffer, 0, size));

                NetworkTransport.StopBroadcastDiscovery();
                AnswerWait.Until(() => !NetworkTransport.IsBroadcastDiscoveryRunning());
                NetworkTransport.SetBroadcastCredentials(listener, 2, 1, 1, out error);
                byte[] other = Encoding.ASCII.GetBytes("other game");
                NetworkTransport.StartBroadcastDiscovery(sender, listenPort, 1, 1, 1, other, other.Length, 100, out error);
                s_Listener = listener;
            }
            catch (Exception)
            {
                NetworkTransport.Shutdown();
                throw;
            }
            return seen.ToString();
        }

        // What the listener has heard since it took other credentials: the first announcement's
        // strays still queued (they came before the refusal the test waited for) are passed over,
        // and the other credentials' announcement would be heard as "other game"; Nothing once the
        // queue is empty. The transport is shut down.
        public static string BroadcastAfterOtherCredentials()
        {
            try
            {
                byte[] buffer = new byte[100];
                for (;;)
                {
                    int connection, channel, size;
                    byte error;
                    NetworkEventType type = NetworkTransport.ReceiveFromHost(s_Listener, out connection, out channel, buffer,
                                                                             buffer.Length, out size, out error);
                    if (type != NetworkEventType.BroadcastEvent)
                        return type.ToString();
                    NetworkTransport.GetBroadcastConnectionMessage(s_Listener, buffer, buffer.Length, out size, out error);
                    string heard = Encoding.ASCII.GetString(buffer, 0, size);
                    if (heard != "zanth game")
                        return "heard " + heard;
                }
            }
            finally
            {
                NetworkTransport.Shutdown();
                s_Listener = -1;
            }
        }

        // The benchmark's batch: 64-byte messages from host a's connection to host b, at most
        // `window` of them on their way; what has not come 200 ms after the last one is lost.
        public static int Pump(int a, int connection, int b, int count, int window)
        {
            byte[] message = new byte[64];
            byte[] buffer = new byte[128];
            int sent = 0, received = 0;
            int quiet = Environment.TickCount;
            byte error;
            int from, channel, size;
            while (received < count)
            {
                while (sent < count && sent - received < window &&
                       NetworkTransport.Send(a, connection, 0, message, message.Length, out error))
                    ++sent;
                NetworkEventType type = NetworkTransport.ReceiveFromHost(b, out from, out channel, buffer, buffer.Length,
                                                                         out size, out error);
                if (type == NetworkEventType.DataEvent)
                {
                    ++received;
                    quiet = Environment.TickCount;
                }
                else if (sent == count && Environment.TickCount - quiet > 200)
                {
                    break;
                }
            }
            return received;
        }

        static string Raises(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + ": " + exception.Message;
            }
        }

        // A configuration that asks for the platform's own protocols or not, built as AddHost builds
        // its native record; kept from the collector until DropKeptConfiguration, since the test reads
        // that record.
        static ConnectionConfigInternal s_Kept;

        public static ConnectionConfigInternal PlatformProtocols(int on)
        {
            ConnectionConfig config = Config();
            config.UsePlatformSpecificProtocols = on != 0;
            s_Kept = new ConnectionConfigInternal(config);
            return s_Kept;
        }

        public static string DropKeptConfiguration()
        {
            s_Kept.Dispose();
            s_Kept = null;
            return "dropped";
        }

        public static string Records()
        {
            StringBuilder seen = new StringBuilder();
            seen.Append(NetworkTransport.IsStarted).Append(" / ");
            seen.Append(Raises(() => NetworkTransport.GetMaxPacketSize())).Append(" / ");

            ConnectionConfigInternal config = new ConnectionConfigInternal();
            config.AddChannel(QosType.ReliableFragmented);
            seen.Append(config.GetChannel(0)).Append(' ').Append(config.ChannelSize).Append(" / ");
            seen.Append(Raises(() => config.GetChannel(2))).Append(" / ");
            seen.Append(Raises(() => config.InitPacketSize(27))).Append(" / ");
            seen.Append(Raises(() => config.InitPacketSize(28))).Append(" / ");
            config.Dispose();
            seen.Append(Raises(() => config.InitFragmentSize(100))).Append(" / ");

            seen.Append(NetworkTransport.GetNextSceneId()).Append(' ').Append(NetworkTransport.GetNextSceneId()).Append(' ')
                .Append(NetworkTransport.GetNextSceneId()).Append(' ');
            NetworkTransport.AddSceneId(10);
            seen.Append(NetworkTransport.GetNextSceneId()).Append(' ');
            NetworkTransport.AddSceneId(5);
            seen.Append(NetworkTransport.GetNextSceneId()).Append(" / ");
            seen.Append("[").Append(NetworkTransport.GetAssetId(null)).Append("] / ");

            GlobalConfig global = new GlobalConfig();
            global.MaxPacketSize = 1400;
            NetworkTransport.Init(global);
            try
            {
                seen.Append(NetworkTransport.IsStarted).Append(' ').Append(NetworkTransport.GetMaxPacketSize()).Append(' ');
                byte error;
                seen.Append(NetworkTransport.ConnectWithSimulator(0, "127.0.0.1", 1, 0, out error, null)).Append(' ');
                HostTopology topology = new HostTopology(Config(), 2);
                topology.DefaultConfig.PacketSize = 1400;
                seen.Append(NetworkTransport.AddHostWithSimulator(topology, 10, 20, 0, null));
            }
            finally
            {
                NetworkTransport.Shutdown();
            }
            return seen.ToString();
        }

        // A connection to a peer behind a relay that never answers, left open so the test can read its
        // send budget: "host connection error". RelayPeerStop shuts the library down.
        public static string RelayPeerStart(int port, int bytesPerSecond, int bucketSizeFactorThousandths)
        {
            NetworkTransport.Init();
            int host = NetworkTransport.AddHost(new HostTopology(Config(), 2), port, "127.0.0.1");
            byte error;
            int connection = NetworkTransport.ConnectToNetworkPeer(host, "127.0.0.1", 9, 0, 0, 11UL, 33UL, 7,
                                                                   bytesPerSecond,
                                                                   bucketSizeFactorThousandths / 1000f, out error);
            return host + " " + connection + " " + error;
        }

        // A registration at a relay on 127.0.0.1 (that need not answer) and one without an address,
        // each from a host of its own: "error error".
        public static string NetworkHostRegistrations(int portA, int portB)
        {
            NetworkTransport.Init();
            int a = NetworkTransport.AddHost(new HostTopology(Config(), 2), portA, "127.0.0.1");
            int b = NetworkTransport.AddHost(new HostTopology(Config(), 2), portB, "127.0.0.1");
            byte withAddress, withoutAddress;
            NetworkTransport.ConnectAsNetworkHost(a, "127.0.0.1", 9, 11UL, 22UL, 7, out withAddress);
            NetworkTransport.ConnectAsNetworkHost(b, null, 9, 11UL, 22UL, 7, out withoutAddress);
            NetworkTransport.Shutdown();
            return withAddress + " " + withoutAddress;
        }

        public static string RelayPeerStop()
        {
            NetworkTransport.Shutdown();
            return NetworkTransport.IsStarted.ToString();
        }

        // The web socket host of the web socket checks, between their calls.
        static int s_WebSocketHost = -1;

        public static string WebSocketStart(int port)
        {
            NetworkTransport.Init();
            // The test's clients answer pings only between the script's calls: no drop while a call waits.
            ConnectionConfig config = Config();
            config.PingTimeout = 10000;
            config.DisconnectTimeout = 60000;
            s_WebSocketHost = NetworkTransport.AddWebsocketHost(new HostTopology(config, 4), port, "127.0.0.1");
            return s_WebSocketHost.ToString();
        }

        // The web socket host's next `count` events as they come, then, when `thenQueue` is not 0,
        // what its queue holds next at once (Nothing when it is empty): type, connection, channel,
        // error, and the data as text.
        public static string WebSocketEvents(int count, int thenQueue)
        {
            StringBuilder seen = new StringBuilder();
            byte[] buffer = new byte[64];
            for (int i = 0; i < count + (thenQueue != 0 ? 1 : 0); ++i)
            {
                int connection, channel, size;
                byte error;
                NetworkEventType type = i < count
                    ? Next(s_WebSocketHost, buffer, buffer.Length, out connection, out channel, out size, out error)
                    : NetworkTransport.ReceiveFromHost(s_WebSocketHost, out connection, out channel, buffer,
                                                       buffer.Length, out size, out error);
                if (i > 0)
                    seen.Append(" | ");
                // Nothing leaves the outs as they were.
                if (type == NetworkEventType.Nothing)
                {
                    seen.Append(type);
                    continue;
                }
                seen.Append(type).Append(' ').Append(connection).Append(' ').Append(channel).Append(' ').Append(error);
                if (type == NetworkEventType.DataEvent)
                    seen.Append(' ').Append(Encoding.ASCII.GetString(buffer, 0, size));
            }
            return seen.ToString();
        }

        public static string WebSocketSendAndDisconnect(int sendTo, int disconnect)
        {
            byte error;
            byte[] hi = Encoding.ASCII.GetBytes("hi");
            StringBuilder seen = new StringBuilder();
            seen.Append(NetworkTransport.Send(s_WebSocketHost, sendTo, 2, hi, hi.Length, out error)).Append(' ').Append(error);
            seen.Append(' ').Append(NetworkTransport.Disconnect(s_WebSocketHost, disconnect, out error)).Append(' ').Append(error);
            return seen.ToString();
        }

        public static string WebSocketStop()
        {
            NetworkTransport.Shutdown();
            s_WebSocketHost = -1;
            return NetworkTransport.IsStarted.ToString();
        }
    }
}
