// Scripts of the networking binding tests: each check answers a text that the test compares, so a
// failure shows what the script saw.
using System;
using ZanthEngine;

namespace ZanthTests
{
    public static class NetworkBindingChecks
    {
        public static string Connections()
        {
            NetworkPlayer[] players = Network.connections;
            return players == null ? "null" : players.Length.ToString();
        }

        public static string ProxyPortAfter(int port)
        {
            Network.proxyPort = port;
            return Network.proxyPort.ToString();
        }

        public static string AddressTexts()
        {
            Network.natFacilitatorIP = "127.0.0.1";
            Network.natFacilitatorPort = 50123;
            Network.connectionTesterIP = "127.0.0.2";
            Network.connectionTesterPort = 10737 + 65536;
            Network.proxyIP = "localhost";
            return Network.natFacilitatorIP + " " + Network.natFacilitatorPort + " " + Network.connectionTesterIP + " " +
                   Network.connectionTesterPort + " " + Network.proxyIP;
        }

        public static string ProxyIP() { return Network.proxyIP; }

        public static string Settings()
        {
            Network.sendRate = -3.5f;
            Network.minimumAllocatableViewIDs = 7;
            Network.proxyPassword = "secret";
            Network.isMessageQueueRunning = false;
            string text = Network.sendRate + " " + Network.minimumAllocatableViewIDs + " " + Network.proxyPassword + " " +
                          Network.isMessageQueueRunning + " " + Network.peerType + " " + Network.isServer + " " +
                          Network.isClient + " " + Network.player;
            Network.isMessageQueueRunning = true;
            return text;
        }

        public static string UnassignedViewID()
        {
            NetworkViewID id = NetworkViewID.unassigned;
            return id.ToString() + " " + (id == default(NetworkViewID)) + " " + id.owner;
        }

        public static int ConnectToGuid(string guid) { return (int)Network.Connect(guid); }

        public static int ConnectToEmptyAddresses(int count)
        {
            string[] ips = new string[count];
            for (int i = 0; i < count; ++i)
                ips[i] = "";
            return (int)Network.Connect(ips, 25000);
        }

        public static string NullPrefab()
        {
            try { Network.Instantiate(null, new Vector3(), new Quaternion(), 0); return "no exception"; }
            catch (NullReferenceException e) { return "[" + e.Message + "]"; }
        }

        public static string SetGroup(NetworkView view, int group)
        {
            try { view.group = group; return view.group.ToString(); }
            catch (NullReferenceException e) { return "[" + e.Message + "]"; }
        }

        public static string HostList()
        {
            HostData[] hosts = MasterServer.PollHostList();
            if (hosts == null)
                return "null";
            string text = hosts.Length.ToString();
            foreach (HostData host in hosts)
                text += " " + host.useNat + "|" + host.gameType + "|" + host.gameName + "|" + host.connectedPlayers + "|" +
                        host.playerLimit + "|" + string.Join(",", host.ip) + "|" + host.port + "|" +
                        host.passwordProtected + "|" + host.comment + "|" + host.guid;
            return text;
        }

        public static string MasterServerSettings()
        {
            MasterServer.ipAddress = "127.0.0.1";
            MasterServer.port = 23466 + 65536;
            MasterServer.updateRate = 5;
            MasterServer.dedicatedServer = true;
            return MasterServer.ipAddress + " " + MasterServer.port + " " + MasterServer.updateRate + " " +
                   MasterServer.dedicatedServer;
        }

        public static string PingLifetime(string address)
        {
            Ping ping = new Ping(address);
            string text = ping.ip;
            ping.DestroyPing();
            text += " " + ping.isDone;
            try { int time = ping.time; text += " " + time; }
            catch (NullReferenceException e) { text += " [" + e.Message + "]"; }
            try { text += " " + ping.ip; }
            catch (NullReferenceException e) { text += " [" + e.Message + "]"; }
            ping.DestroyPing();
            return text;
        }
    }

    // Keeps the stream it is handed, writes an int and a string and reads them back the same way.
    public class StreamKeeper : MonoBehaviour
    {
        public static BitStream kept;
        public static string seen = "";
        public int number = 41;
        public string text = "hello";

        void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
        {
            kept = stream;
            seen += (stream.isWriting ? "writing" : "reading") + " ";
            stream.Serialize(ref number);
            string value = text;
            stream.Serialize(ref value);
            if (stream.isReading)
                text = value;
        }

        public static string UseKeptStream()
        {
            int value = 1;
            try { kept.Serialize(ref value); return "no exception"; }
            catch (NullReferenceException e) { return e.Message; }
        }

        public static string Read(StreamKeeper keeper) { return keeper.number + " " + keeper.text; }

        public static void Change(StreamKeeper keeper, int number, string text)
        {
            keeper.number = number;
            keeper.text = text;
        }
    }
}

namespace ZanthTests
{
    // Says what its RPCs received.
    public class RPCReceiver : MonoBehaviour
    {
        static string heard = "";

        // What was heard since the last call.
        public static string TakeHeard()
        {
            string text = heard;
            heard = "";
            return text;
        }

        [RPC]
        void TakeInts(int[] values)
        {
            heard += "ints " + values.Length + ":";
            foreach (int value in values)
                heard += " " + value;
            heard += ";";
        }

        // Arguments a sending test hands to an RPC, by name.
        public static object[] Arguments(string which)
        {
            switch (which)
            {
                case "none": return new object[0];
                case "one": return new object[] { 5 };
                case "two": return new object[] { 5, 2.5f };
                case "four": return new object[] { 5, 2.5f, 1, 2 };
                case "long": return new object[] { new string('x', 5000) };
            }
            return null;
        }

        [RPC]
        void TakeText(string text)
        {
            heard += "text " + text.Length + ";";
        }

        [RPC]
        void TakeThree(int number, float fraction, NetworkMessageInfo info)
        {
            heard += "three " + number + " " + fraction + " " + info.sender + ";";
        }
    }
}
