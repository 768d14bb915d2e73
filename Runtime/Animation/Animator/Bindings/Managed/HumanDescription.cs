using System.Runtime.InteropServices;

namespace ZanthEngine
{
    // How a character's transforms map onto the human body, as scripts hand it to the avatar builder.
    // The engine reads and writes these values field by field (offsets from the runtime), so fields
    // may be reordered but not renamed.
    [StructLayout(LayoutKind.Sequential)]
    public struct HumanLimit
    {
        Vector3 m_Min;
        Vector3 m_Max;
        Vector3 m_Center;
        float m_AxisLength;
        // 1 when the bone keeps the default limits; any other value means the limits below are its own.
        int m_UseDefaultValues;

        public bool useDefaultValues { get { return m_UseDefaultValues == 1; } set { m_UseDefaultValues = value ? 1 : 0; } }
        public Vector3 min { get { return m_Min; } set { m_Min = value; } }
        public Vector3 max { get { return m_Max; } set { m_Max = value; } }
        public Vector3 center { get { return m_Center; } set { m_Center = value; } }
        public float axisLength { get { return m_AxisLength; } set { m_AxisLength = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct HumanBone
    {
        // The transform's name, and the body part it stands for.
        string m_BoneName;
        string m_HumanName;
        public HumanLimit limit;

        public string boneName { get { return m_BoneName; } set { m_BoneName = value; } }
        public string humanName { get { return m_HumanName; } set { m_HumanName = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct SkeletonBone
    {
        public string name;
        public string parentName;
        public Vector3 position;
        public Quaternion rotation;
        public Vector3 scale;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct HumanDescription
    {
        public HumanBone[] human;
        public SkeletonBone[] skeleton;
        internal float m_ArmTwist;
        internal float m_ForeArmTwist;
        internal float m_UpperLegTwist;
        internal float m_LegTwist;
        internal float m_ArmStretch;
        internal float m_LegStretch;
        internal float m_FeetSpacing;
        bool m_HasTranslationDoF;

        public float armTwist { get { return m_ArmTwist; } set { m_ArmTwist = value; } }
        public float foreArmTwist { get { return m_ForeArmTwist; } set { m_ForeArmTwist = value; } }
        public float upperLegTwist { get { return m_UpperLegTwist; } set { m_UpperLegTwist = value; } }
        public float legTwist { get { return m_LegTwist; } set { m_LegTwist = value; } }
        public float armStretch { get { return m_ArmStretch; } set { m_ArmStretch = value; } }
        public float legStretch { get { return m_LegStretch; } set { m_LegStretch = value; } }
        public float feetSpacing { get { return m_FeetSpacing; } set { m_FeetSpacing = value; } }
        public bool hasTranslationDoF { get { return m_HasTranslationDoF; } set { m_HasTranslationDoF = value; } }
    }
}
