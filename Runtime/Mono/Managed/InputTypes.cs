// The value types the input members fill through their out parameters, laid out as the natives
// write them.
using System;

namespace ZanthEngine
{
    // One sample of the accelerometer: the acceleration and the seconds it covers.
    public struct AccelerationEvent
    {
        internal Vector3 m_Acceleration;
        internal float m_TimeDelta;

        public Vector3 acceleration { get { return m_Acceleration; } }
        public float deltaTime { get { return m_TimeDelta; } }
    }

    public enum TouchPhase
    {
        Began = 0,
        Moved = 1,
        Stationary = 2,
        Ended = 3,
        Canceled = 4,
    }

    // One touch as the platform reports it: 68 bytes in this order. The seven fields after the
    // phase are carried as the platform fills them.
    public struct Touch
    {
        internal int m_FingerId;
        internal Vector2 m_Position;
        internal Vector2 m_RawPosition;
        internal Vector2 m_PositionDelta;
        internal float m_TimeDelta;
        internal int m_TapCount;
        internal int m_Phase;
        internal int m_ExtraInteger;
        internal float m_ExtraFloat0;
        internal float m_ExtraFloat1;
        internal float m_ExtraFloat2;
        internal float m_ExtraFloat3;
        internal float m_ExtraFloat4;
        internal float m_ExtraFloat5;

        public int fingerId { get { return m_FingerId; } }
        public Vector2 position { get { return m_Position; } }
        public Vector2 rawPosition { get { return m_RawPosition; } }
        public Vector2 deltaPosition { get { return m_PositionDelta; } }
        public float deltaTime { get { return m_TimeDelta; } }
        public int tapCount { get { return m_TapCount; } }
        public TouchPhase phase { get { return (TouchPhase)m_Phase; } }
    }

    // The last location fix: its time stamp, then position and accuracies.
    public struct LocationInfo
    {
        internal double m_Timestamp;
        internal float m_Latitude;
        internal float m_Longitude;
        internal float m_Altitude;
        internal float m_HorizontalAccuracy;
        internal float m_VerticalAccuracy;

        public double timestamp { get { return m_Timestamp; } }
        public float latitude { get { return m_Latitude; } }
        public float longitude { get { return m_Longitude; } }
        public float altitude { get { return m_Altitude; } }
        public float horizontalAccuracy { get { return m_HorizontalAccuracy; } }
        public float verticalAccuracy { get { return m_VerticalAccuracy; } }
    }
}
