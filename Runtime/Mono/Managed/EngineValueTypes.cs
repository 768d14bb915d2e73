// The engine value types that scripts keep in serialized fields: each managed object is a thin shell
// whose first field holds the address of its native value (created by the Init binding its
// constructor calls, freed by the Cleanup binding its finaliser calls). The layout is sequential so
// that the address stays the first field whatever other fields a class gains.
using System;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    // One key of a curve: the same 16 bytes as the native key.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Keyframe
    {
        float m_Time;
        float m_Value;
        float m_InTangent;
        float m_OutTangent;

        public Keyframe(float time, float value)
        {
            m_Time = time;
            m_Value = value;
            m_InTangent = 0;
            m_OutTangent = 0;
        }

        public Keyframe(float time, float value, float inTangent, float outTangent)
        {
            m_Time = time;
            m_Value = value;
            m_InTangent = inTangent;
            m_OutTangent = outTangent;
        }

        public float time { get { return m_Time; } set { m_Time = value; } }
        public float value { get { return m_Value; } set { m_Value = value; } }
        public float inTangent { get { return m_InTangent; } set { m_InTangent = value; } }
        public float outTangent { get { return m_OutTangent; } set { m_OutTangent = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial class AnimationCurve
    {
        internal IntPtr m_Ptr;

        public AnimationCurve(params Keyframe[] keys) { Init(keys); }
        public AnimationCurve() { Init(null); }
        ~AnimationCurve() { Cleanup(); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial class RectOffset
    {
        internal IntPtr m_Ptr;

        public RectOffset() { Init(); }
        ~RectOffset() { Cleanup(); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class GUIStyleState
    {
        internal IntPtr m_Ptr;

        public GUIStyleState() { Init(); }
        ~GUIStyleState() { Cleanup(); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class GUIStyle
    {
        internal IntPtr m_Ptr;
        // Managed views of the style's states and offsets, handed out on demand; a deserialized
        // style drops them so that none outlives the values it was made for.
        GUIStyleState[] m_StateViews;
        RectOffset[] m_OffsetViews;

        public GUIStyle() { Init(); }
        ~GUIStyle() { Cleanup(); }

        internal void InternalOnAfterDeserialize()
        {
            m_StateViews = null;
            m_OffsetViews = null;
        }
    }
}
