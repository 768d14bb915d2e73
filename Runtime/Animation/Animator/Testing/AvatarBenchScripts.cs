// Scripts of the avatar benchmarks: loops over a pose handler's reads and writes and over the
// muscle name list.
using ZanthEngine;

namespace ZanthTests
{
    public static class AvatarBench
    {
        public static float GetAndSetPoses(HumanPoseHandler handler, int count)
        {
            HumanPose pose = new HumanPose();
            for (int i = 0; i < count; ++i)
            {
                handler.GetHumanPose(ref pose);
                handler.SetHumanPose(ref pose);
            }
            return pose.bodyPosition.y;
        }

        public static int MuscleNames(int count)
        {
            int total = 0;
            for (int i = 0; i < count; ++i)
                total += HumanTrait.MuscleName.Length;
            return total;
        }

        public static HumanPoseHandler NewHandler(Avatar avatar, Transform root) { return new HumanPoseHandler(avatar, root); }
    }
}
