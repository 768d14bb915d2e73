using ZanthEngine;

namespace ZanthTests
{
    // Scripts of the cluster binding tests: each check drives the public ClusterInput and
    // ClusterNetwork calls and answers what they read as one line of text.
    public static class ClusterChecks
    {
        static string Pose(string name)
        {
            Vector3 p = ClusterInput.GetTrackerPosition(name);
            Quaternion q = ClusterInput.GetTrackerRotation(name);
            return string.Format("{0} {1} ({2} {3} {4}) ({5} {6} {7} {8})", ClusterInput.GetAxis(name),
                ClusterInput.GetButton(name), p.x, p.y, p.z, q.x, q.y, q.z, q.w);
        }

        // A custom input added at run time takes every value a script sets.
        public static string CustomInput()
        {
            bool added = ClusterInput.AddInput("Wand", "", "", 0, ClusterInputType.CustomProvidedInput);
            string before = Pose("Wand");
            ClusterInput.SetAxis("Wand", 0.5f);
            ClusterInput.SetButton("Wand", true);
            Vector3 position;
            position.x = 1f;
            position.y = 2f;
            position.z = 3f;
            Quaternion rotation;
            rotation.x = 0f;
            rotation.y = 0f;
            rotation.z = 1f;
            rotation.w = 0f;
            ClusterInput.SetTrackerPosition("Wand", position);
            ClusterInput.SetTrackerRotation("Wand", rotation);
            return added + " " + before + " | " + Pose("Wand");
        }

        // Inputs that follow a device keep their values against scripts; unknown names read the
        // defaults; the refusals answer false.
        public static string Refusals()
        {
            bool axisAdded = ClusterInput.AddInput("Stick", "Tracker0", "localhost:1", 3, ClusterInputType.Axis);
            ClusterInput.SetAxis("Stick", 0.75f);
            ClusterInput.SetButton("Stick", true);
            string ignored = ClusterInput.GetAxis("Stick") + " " + ClusterInput.GetButton("Stick");
            bool again = ClusterInput.AddInput("Stick", "", "", 0, ClusterInputType.CustomProvidedInput);
            bool editMissing = ClusterInput.EditInput("Nothing", "", "", 0, ClusterInputType.Button);
            bool edited = ClusterInput.EditInput("Stick", "", "", 1, ClusterInputType.CustomProvidedInput);
            ClusterInput.SetAxis("Stick", 0.25f);
            return axisAdded + " " + ignored + " " + again + " " + editMissing + " " + edited + " " + ClusterInput.GetAxis("Stick") +
                " | " + Pose("Unknown") + " | " + ClusterInput.CheckConnectionToServer("Unknown");
        }

        public static string Network()
        {
            string before = ClusterNetwork.isMasterOfCluster + " " + ClusterNetwork.isDisconnected + " " +
                ClusterNetwork.nodeIndex;
            ClusterNetwork.nodeIndex = 4;
            return before + " " + ClusterNetwork.nodeIndex;
        }
    }
}
