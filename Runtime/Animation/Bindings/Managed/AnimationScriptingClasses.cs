using System.Runtime.InteropServices;

namespace ZanthEngine
{
    // The animation types the engine creates or recognises by class; their members come with the
    // Animator, avatar and playable bindings. The two info records keep their stored sizes (36 and
    // 8 bytes): the engine copies them whole into events.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct AnimatorStateInfo
    {
        internal int m_Name;
        internal int m_Path;
        internal int m_FullPath;
        internal float m_NormalizedTime;
        internal float m_Length;
        internal float m_Speed;
        internal float m_SpeedMultiplier;
        internal int m_Tag;
        internal int m_Loop;

        public int shortNameHash { get { return m_Name; } }
        public int nameHash { get { return m_Path; } }
        public int fullPathHash { get { return m_FullPath; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
        public float length { get { return m_Length; } }
        public float speed { get { return m_Speed; } }
        public float speedMultiplier { get { return m_SpeedMultiplier; } }
        public int tagHash { get { return m_Tag; } }
        public bool loop { get { return m_Loop != 0; } }

        // Whether the state goes by that name, hashed as the engine hashes it: its full path
        // ("Base Layer.Run"), its path or its short name.
        public bool IsName(string name)
        {
            int hash = Animator.StringToHash(name);
            return hash == m_FullPath || hash == m_Name || hash == m_Path;
        }

        public bool IsTag(string tag)
        {
            return Animator.StringToHash(tag) == m_Tag;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct AnimatorClipInfo
    {
        internal int m_ClipInstanceID;
        internal float m_Weight;

        // Null once the clip is gone.
        public AnimationClip clip { get { return ClipInstanceToScriptingObject(m_ClipInstanceID) as AnimationClip; } }
        public float weight { get { return m_Weight; } }
    }

    // Six words: the any-state flag is the fifth word's low byte.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct AnimatorTransitionInfo
    {
        internal int m_FullPath;
        internal int m_UserName;
        internal int m_Name;
        internal float m_NormalizedTime;
        internal bool m_AnyState;
        internal int m_TransitionType;

        public int fullPathHash { get { return m_FullPath; } }
        public int userNameHash { get { return m_UserName; } }
        public int nameHash { get { return m_Name; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
        public bool anyState { get { return m_AnyState; } }
    }

    public partial class AnimatorControllerParameter {}
    public partial struct HumanBone {}
    public partial struct SkeletonBone {}
}

namespace ZanthEngine.Experimental.Director
{
    public partial class AnimationPlayable {}
    public partial class CustomAnimationPlayable {}
}
