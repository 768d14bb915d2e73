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
                case "seventy":
                {
                    object[] turns = new object[70];
                    for (int i = 0; i < turns.Length; ++i)
                        turns[i] = SeventhTurn(i);
                    return turns;
                }
            }
            return null;
        }

        // The i-th of the seventy rotations: no two alike.
        static Quaternion SeventhTurn(int i)
        {
            Quaternion turn = new Quaternion();
            turn.x = i;
            turn.y = -i;
            turn.z = i + 0.5f;
            turn.w = 100 + i;
            return turn;
        }

        static string Figure(float value) { return value.ToString("R", System.Globalization.CultureInfo.InvariantCulture); }

        static string Info(NetworkMessageInfo info)
        {
            return info.sender + "@" + info.timestamp.ToString("R", System.Globalization.CultureInfo.InvariantCulture);
        }

        // Every kind of argument, each followed by a message info.
        [RPC]
        void TakeEveryKindThenInfo(bool flag, NetworkMessageInfo afterFlag, NetworkPlayer player,
                                   NetworkMessageInfo afterPlayer, NetworkViewID id, NetworkMessageInfo afterID,
                                   Vector3 place, NetworkMessageInfo afterPlace, Quaternion turn,
                                   NetworkMessageInfo afterTurn, int number, NetworkMessageInfo afterNumber,
                                   float fraction, NetworkMessageInfo afterFraction, string text,
                                   NetworkMessageInfo afterText, int[] values, NetworkMessageInfo afterValues)
        {
            heard += "kinds " + flag + " " + player + " " + id + " " + Figure(place.x) + "," + Figure(place.y) + "," +
                     Figure(place.z) + " " + Figure(turn.x) + "," + Figure(turn.y) + "," + Figure(turn.z) + "," +
                     Figure(turn.w) + " " + number + " " + Figure(fraction) + " " + text + " " + values.Length + ":" +
                     values[0] + ";";
            heard += " infos " + Info(afterFlag) + " " + Info(afterPlayer) + " " + Info(afterID) + " " +
                     Info(afterPlace) + " " + Info(afterTurn) + " " + Info(afterNumber) + " " + Info(afterFraction) +
                     " " + Info(afterText) + " " + Info(afterValues) + ";";
        }

        // More value arguments than a kilobyte holds: 70 x 16 bytes.
        [RPC]
        void TakeSeventyTurns(
            Quaternion q0, Quaternion q1, Quaternion q2, Quaternion q3, Quaternion q4, Quaternion q5,
            Quaternion q6, Quaternion q7, Quaternion q8, Quaternion q9, Quaternion q10, Quaternion q11,
            Quaternion q12, Quaternion q13, Quaternion q14, Quaternion q15, Quaternion q16, Quaternion q17,
            Quaternion q18, Quaternion q19, Quaternion q20, Quaternion q21, Quaternion q22, Quaternion q23,
            Quaternion q24, Quaternion q25, Quaternion q26, Quaternion q27, Quaternion q28, Quaternion q29,
            Quaternion q30, Quaternion q31, Quaternion q32, Quaternion q33, Quaternion q34, Quaternion q35,
            Quaternion q36, Quaternion q37, Quaternion q38, Quaternion q39, Quaternion q40, Quaternion q41,
            Quaternion q42, Quaternion q43, Quaternion q44, Quaternion q45, Quaternion q46, Quaternion q47,
            Quaternion q48, Quaternion q49, Quaternion q50, Quaternion q51, Quaternion q52, Quaternion q53,
            Quaternion q54, Quaternion q55, Quaternion q56, Quaternion q57, Quaternion q58, Quaternion q59,
            Quaternion q60, Quaternion q61, Quaternion q62, Quaternion q63, Quaternion q64, Quaternion q65,
            Quaternion q66, Quaternion q67, Quaternion q68, Quaternion q69)
        {
            Quaternion[] turns = { q0, q1, q2, q3, q4, q5, q6, q7, q8, q9, q10, q11, q12, q13, q14, q15, q16,
                                   q17, q18, q19, q20, q21, q22, q23, q24, q25, q26, q27, q28, q29, q30, q31,
                                   q32, q33, q34, q35, q36, q37, q38, q39, q40, q41, q42, q43, q44, q45, q46,
                                   q47, q48, q49, q50, q51, q52, q53, q54, q55, q56, q57, q58, q59, q60, q61,
                                   q62, q63, q64, q65, q66, q67, q68, q69 };
            int alike = 0;
            for (int i = 0; i < turns.Length; ++i)
            {
                Quaternion sent = SeventhTurn(i);
                alike += turns[i].x == sent.x && turns[i].y == sent.y && turns[i].z == sent.z && turns[i].w == sent.w ? 1 : 0;
            }
            heard += "seventy " + alike + " first " + Figure(turns[0].z) + " last " + Figure(turns[69].x) + "," +
                     Figure(turns[69].y) + "," + Figure(turns[69].z) + "," + Figure(turns[69].w) + ";";
        }

        [RPC]
        void TakeNothing()
        {
            heard += "nothing;";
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
