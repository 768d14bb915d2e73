using System.Runtime.InteropServices;

namespace ZanthEngine
{
    // A named script callback at a time of a clip, with its parameters; the engine reads and writes
    // the fields by name, in this order.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AnimationEvent
    {
        internal float m_Time;
        internal string m_FunctionName;
        internal string m_StringParameter;
        internal Object m_ObjectReferenceParameter;
        internal float m_FloatParameter;
        internal int m_IntParameter;
        internal int m_MessageOptions;
        // 0 none, 1 a legacy animation state, 2 the Animator.
        internal int m_Source;
        internal AnimationState m_StateSender;
        internal AnimatorStateInfo m_AnimatorStateInfo;
        internal AnimatorClipInfo m_AnimatorClipInfo;

        public AnimationEvent()
        {
            m_FunctionName = "";
            m_StringParameter = "";
        }

        public float time { get { return m_Time; } set { m_Time = value; } }
        public string functionName { get { return m_FunctionName; } set { m_FunctionName = value; } }
        public string stringParameter { get { return m_StringParameter; } set { m_StringParameter = value; } }
        public float floatParameter { get { return m_FloatParameter; } set { m_FloatParameter = value; } }
        public int intParameter { get { return m_IntParameter; } set { m_IntParameter = value; } }
        public Object objectReferenceParameter
        {
            get { return m_ObjectReferenceParameter; }
            set { m_ObjectReferenceParameter = value; }
        }
        public int messageOptions { get { return m_MessageOptions; } set { m_MessageOptions = value; } }
        public bool isFiredByLegacy { get { return m_Source == 1; } }
        public bool isFiredByAnimator { get { return m_Source == 2; } }
        public AnimationState animationState { get { return m_StateSender; } }
        public AnimatorStateInfo animatorStateInfo { get { return m_AnimatorStateInfo; } }
        public AnimatorClipInfo animatorClipInfo { get { return m_AnimatorClipInfo; } }
    }
}
