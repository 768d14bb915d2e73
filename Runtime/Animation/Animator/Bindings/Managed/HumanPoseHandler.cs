using System;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    // A humanoid's pose in muscle space: where the body is, how it is turned, and the muscle values
    // in HumanTrait's muscle order (body, then the left hand, then the right hand).
    public struct HumanPose
    {
        public Vector3 bodyPosition;
        public Quaternion bodyRotation;
        public float[] muscles;

        internal void Init()
        {
            if (muscles == null || muscles.Length != HumanTrait.MuscleCount)
                muscles = new float[HumanTrait.MuscleCount];
        }
    }

    // Reads and writes the pose of the humanoid under a root transform through its avatar, without an
    // Animator. The handler owns native memory until Dispose.
    [StructLayout(LayoutKind.Sequential)]
    public partial class HumanPoseHandler : IDisposable
    {
        // The native handler; the engine reads it from the first field.
        internal IntPtr m_Ptr;

        public HumanPoseHandler(Avatar avatar, Transform root)
        {
            Internal_HumanPoseHandler(avatar, root);
        }

        public void GetHumanPose(ref HumanPose humanPose)
        {
            humanPose.Init();
            INTERNAL_CALL_Internal_GetHumanPose(this, ref humanPose.bodyPosition, ref humanPose.bodyRotation, humanPose.muscles);
        }

        // The muscle array must hold HumanTrait.MuscleCount values; a shorter one changes nothing.
        public void SetHumanPose(ref HumanPose humanPose)
        {
            INTERNAL_CALL_Internal_SetHumanPose(this, ref humanPose.bodyPosition, ref humanPose.bodyRotation, humanPose.muscles);
        }
    }
}
