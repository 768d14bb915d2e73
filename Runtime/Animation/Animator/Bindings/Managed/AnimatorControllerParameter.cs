namespace ZanthEngine
{
    // A controller parameter as scripts list it; the engine fills and reads the five fields.
    public partial class AnimatorControllerParameter
    {
        internal string m_Name = "";
        internal int m_Type = 1;
        internal float m_DefaultFloat;
        internal int m_DefaultInt;
        internal bool m_DefaultBool;
    }
}
