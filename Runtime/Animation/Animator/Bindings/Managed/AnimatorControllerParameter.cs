namespace ZanthEngine
{
    // What kind of value a controller parameter holds, by the engine's value type numbers.
    public enum AnimatorControllerParameterType
    {
        Float = 1,
        Int = 3,
        Bool = 4,
        Trigger = 9,
    }

    // A controller parameter as scripts list it: a copy the engine fills, its five fields in this
    // order and under these names, so the members only read them.
    public partial class AnimatorControllerParameter
    {
        internal string m_Name = "";
        internal int m_Type = 1;
        internal float m_DefaultFloat;
        internal int m_DefaultInt;
        internal bool m_DefaultBool;

        public string name
        {
            get { return m_Name; }
        }

        // The name hashed as the Animator's parameter calls hash it.
        public int nameHash
        {
            get { return Animator.StringToHash(m_Name); }
        }

        public AnimatorControllerParameterType type
        {
            get { return (AnimatorControllerParameterType)m_Type; }
        }

        public float defaultFloat
        {
            get { return m_DefaultFloat; }
        }

        public int defaultInt
        {
            get { return m_DefaultInt; }
        }

        public bool defaultBool
        {
            get { return m_DefaultBool; }
        }
    }
}
