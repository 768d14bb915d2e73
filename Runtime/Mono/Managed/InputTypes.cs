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
}
