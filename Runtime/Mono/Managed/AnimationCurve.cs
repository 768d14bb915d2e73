// A float curve that scripts make, edit and evaluate. The managed object owns one native curve: its
// first field holds the native address from the constructor until Cleanup (run by the finalizer),
// and native code finds it there, so nothing may come before it. The bound members come from the
// binding manifest of area 20.
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    // The scripting wrap modes; Clamp is the same number as Once.
    public enum WrapMode
    {
        Once = 1,
        Loop = 2,
        PingPong = 4,
        Default = 0,
        ClampForever = 8,
        Clamp = 1,
    }

    // Shared with native keys word for word: time, value, in-slope, out-slope (16 bytes).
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
            m_InTangent = 0f;
            m_OutTangent = 0f;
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
    public sealed partial class AnimationCurve
    {
        internal System.IntPtr m_Ptr;

        public AnimationCurve(params Keyframe[] keys)
        {
            Init(keys);
        }

        public AnimationCurve()
        {
            Init(null);
        }

        ~AnimationCurve()
        {
            Cleanup();
        }

        // The key's index in time order; -1 when a key already has its time.
        public int AddKey(Keyframe key)
        {
            return INTERNAL_CALL_AddKey_Internal(this, ref key);
        }

        public int MoveKey(int index, Keyframe key)
        {
            return INTERNAL_CALL_MoveKey(this, index, ref key);
        }

        public Keyframe this[int index]
        {
            get
            {
                Keyframe key;
                INTERNAL_CALL_GetKey_Internal(this, index, out key);
                return key;
            }
        }

        // Set: keys with a time or value that is not finite are dropped, the rest sorted by time.
        public Keyframe[] keys
        {
            get { return GetKeys(); }
            set { SetKeys(value); }
        }

        // A straight line from (timeStart, valueStart) to (timeEnd, valueEnd): both keys slope as the
        // line does towards the other, and flat away from it. The same two times make one key.
        public static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd)
        {
            if (timeStart == timeEnd)
                return new AnimationCurve(new Keyframe(timeStart, valueStart));
            float slope = (valueEnd - valueStart) / (timeEnd - timeStart);
            return new AnimationCurve(new Keyframe(timeStart, valueStart, 0f, slope), new Keyframe(timeEnd, valueEnd, slope, 0f));
        }

        // An S from (timeStart, valueStart) to (timeEnd, valueEnd): both keys flat.
        public static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd)
        {
            if (timeStart == timeEnd)
                return new AnimationCurve(new Keyframe(timeStart, valueStart));
            return new AnimationCurve(new Keyframe(timeStart, valueStart, 0f, 0f), new Keyframe(timeEnd, valueEnd, 0f, 0f));
        }
    }
}
