// The input members as scripts write them, over the bound members of area 40: the key queries by
// KeyCode or by key name (GetKeyInt, GetKeyString and their Down and Up forms check the code or the
// name), and the values the natives fill through an out parameter (the mouse, the input method's
// cursor, touches and the motion sensors) as properties and methods that return them.
namespace ZanthEngine
{
    public partial class Input
    {
        public static bool GetKey(KeyCode key) { return GetKeyInt((int)key); }
        public static bool GetKey(string name) { return GetKeyString(name); }
        public static bool GetKeyDown(KeyCode key) { return GetKeyDownInt((int)key); }
        public static bool GetKeyDown(string name) { return GetKeyDownString(name); }
        public static bool GetKeyUp(KeyCode key) { return GetKeyUpInt((int)key); }
        public static bool GetKeyUp(string name) { return GetKeyUpString(name); }

        // In pixels from the bottom left of the game view; z is always 0.
        public static Vector3 mousePosition
        {
            get { Vector3 value; INTERNAL_get_mousePosition(out value); return value; }
        }
        public static Vector2 mouseScrollDelta
        {
            get { Vector2 value; INTERNAL_get_mouseScrollDelta(out value); return value; }
        }
        public static Vector2 compositionCursorPos
        {
            get { Vector2 value; INTERNAL_get_compositionCursorPos(out value); return value; }
            set { INTERNAL_set_compositionCursorPos(ref value); }
        }
        public static Vector3 acceleration
        {
            get { Vector3 value; INTERNAL_get_acceleration(out value); return value; }
        }

        // Raises "Index out of bounds." for an index outside 0 .. touchCount - 1.
        public static Touch GetTouch(int index)
        {
            Touch touch;
            INTERNAL_CALL_GetTouch(index, out touch);
            return touch;
        }
        // Raises "Index out of bounds." for an index outside 0 .. accelerationEventCount - 1.
        public static AccelerationEvent GetAccelerationEvent(int index)
        {
            AccelerationEvent sample;
            INTERNAL_CALL_GetAccelerationEvent(index, out sample);
            return sample;
        }

        // The device's main gyroscope; the natives take its index.
        public static Gyroscope gyro
        {
            get { return new Gyroscope(mainGyroIndex_Internal()); }
        }
    }

    public partial class Gyroscope
    {
        readonly int m_GyroIndex;

        internal Gyroscope(int index) { m_GyroIndex = index; }

        public Vector3 rotationRate
        {
            get { Vector3 value; INTERNAL_CALL_rotationRate_Internal(m_GyroIndex, out value); return value; }
        }
        public Vector3 rotationRateUnbiased
        {
            get { Vector3 value; INTERNAL_CALL_rotationRateUnbiased_Internal(m_GyroIndex, out value); return value; }
        }
        public Vector3 gravity
        {
            get { Vector3 value; INTERNAL_CALL_gravity_Internal(m_GyroIndex, out value); return value; }
        }
        public Vector3 userAcceleration
        {
            get { Vector3 value; INTERNAL_CALL_userAcceleration_Internal(m_GyroIndex, out value); return value; }
        }
        public Quaternion attitude
        {
            get { Quaternion value; INTERNAL_CALL_attitude_Internal(m_GyroIndex, out value); return value; }
        }
        public bool enabled
        {
            get { return getEnabled_Internal(m_GyroIndex); }
            set { setEnabled_Internal(m_GyroIndex, value); }
        }
        public float updateInterval
        {
            get { return getUpdateInterval_Internal(m_GyroIndex); }
            set { setUpdateInterval_Internal(m_GyroIndex, value); }
        }
    }

    public partial class Compass
    {
        public static Vector3 rawVector
        {
            get { Vector3 value; INTERNAL_get_rawVector(out value); return value; }
        }
    }

    public partial class LocationService
    {
        // Prints that the service is not running on every read, and answers zeros.
        public static LocationInfo lastData
        {
            get { LocationInfo value; get_lastData(out value); return value; }
        }
    }
}
