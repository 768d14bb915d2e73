using System;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    // A tire friction curve: the force coefficient rises to the extremum, steps smoothly to the
    // asymptote and stays there.
    [StructLayout(LayoutKind.Sequential)]
    public struct WheelFrictionCurve
    {
        private float m_ExtremumSlip;
        private float m_ExtremumValue;
        private float m_AsymptoteSlip;
        private float m_AsymptoteValue;
        private float m_Stiffness;

        public float extremumSlip { get { return m_ExtremumSlip; } set { m_ExtremumSlip = value; } }
        public float extremumValue { get { return m_ExtremumValue; } set { m_ExtremumValue = value; } }
        public float asymptoteSlip { get { return m_AsymptoteSlip; } set { m_AsymptoteSlip = value; } }
        public float asymptoteValue { get { return m_AsymptoteValue; } set { m_AsymptoteValue = value; } }
        public float stiffness { get { return m_Stiffness; } set { m_Stiffness = value; } }
    }

    // Where a wheel touches the ground, as its last vehicle update found it.
    [StructLayout(LayoutKind.Sequential)]
    public struct WheelHit
    {
        private Vector3 m_Point;
        private Vector3 m_Normal;
        private Vector3 m_ForwardDir;
        private Vector3 m_SidewaysDir;
        private float m_Force;
        private float m_ForwardSlip;
        private float m_SidewaysSlip;
        private Collider m_Collider;

        public Collider collider { get { return m_Collider; } set { m_Collider = value; } }
        public Vector3 point { get { return m_Point; } set { m_Point = value; } }
        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public Vector3 forwardDir { get { return m_ForwardDir; } set { m_ForwardDir = value; } }
        public Vector3 sidewaysDir { get { return m_SidewaysDir; } set { m_SidewaysDir = value; } }
        public float force { get { return m_Force; } set { m_Force = value; } }
        public float forwardSlip { get { return m_ForwardSlip; } set { m_ForwardSlip = value; } }
        public float sidewaysSlip { get { return m_SidewaysSlip; } set { m_SidewaysSlip = value; } }
    }

    public partial class WheelCollider : Collider
    {
        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
            set { INTERNAL_set_center(ref value); }
        }
        public JointSpring suspensionSpring
        {
            get { JointSpring value; INTERNAL_get_suspensionSpring(out value); return value; }
            set { INTERNAL_set_suspensionSpring(ref value); }
        }
        public WheelFrictionCurve forwardFriction
        {
            get { WheelFrictionCurve value; INTERNAL_get_forwardFriction(out value); return value; }
            set { INTERNAL_set_forwardFriction(ref value); }
        }
        public WheelFrictionCurve sidewaysFriction
        {
            get { WheelFrictionCurve value; INTERNAL_get_sidewaysFriction(out value); return value; }
            set { INTERNAL_set_sidewaysFriction(ref value); }
        }
    }
}
