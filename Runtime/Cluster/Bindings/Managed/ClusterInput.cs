namespace ZanthEngine
{
    // What a cluster input follows: a device button, an analog channel, a tracker sensor, or only
    // the values scripts set.
    public enum ClusterInputType
    {
        Button = 0,
        Axis = 1,
        Tracker = 2,
        CustomProvidedInput = 3,
    }

    // The cluster's inputs by name. On the master they follow their devices; every slave receives
    // the master's values each frame.
    public partial class ClusterInput
    {
        public static Vector3 GetTrackerPosition(string name)
        {
            Vector3 value;
            INTERNAL_CALL_GetTrackerPosition(name, out value);
            return value;
        }

        public static Quaternion GetTrackerRotation(string name)
        {
            Quaternion value;
            INTERNAL_CALL_GetTrackerRotation(name, out value);
            return value;
        }

        public static void SetTrackerPosition(string name, Vector3 value)
        {
            INTERNAL_CALL_SetTrackerPosition(name, ref value);
        }

        public static void SetTrackerRotation(string name, Quaternion value)
        {
            INTERNAL_CALL_SetTrackerRotation(name, ref value);
        }
    }
}
