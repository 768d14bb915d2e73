// The numbers of the enums that stand for the engine's own numbers: a game compares them with what
// the engine answers, so each must be the engine's number.
using ZanthEngine;

public static class EnumTables
{
    public static void HumanBonesAreTheAvatarsBoneIds()
    {
        Check.Same(0, (int)HumanBodyBones.Hips, "Hips");
        Check.Same(7, (int)HumanBodyBones.Spine, "Spine");
        Check.Same(10, (int)HumanBodyBones.Head, "Head");
        Check.Same(18, (int)HumanBodyBones.RightHand, "RightHand");
        Check.Same(23, (int)HumanBodyBones.Jaw, "Jaw");
        Check.Same(24, (int)HumanBodyBones.LeftThumbProximal, "the left hand's first bone");
        Check.Same(29, (int)HumanBodyBones.LeftIndexDistal, "finger 1, phalanx 2 of the left hand");
        Check.Same(38, (int)HumanBodyBones.LeftLittleDistal, "the left hand's last bone");
        Check.Same(39, (int)HumanBodyBones.RightThumbProximal, "the right hand's first bone");
        Check.Same(46, (int)HumanBodyBones.RightMiddleIntermediate, "finger 2, phalanx 1 of the right hand");
        Check.Same(53, (int)HumanBodyBones.RightLittleDistal, "the right hand's last bone");
        Check.Same(54, (int)HumanBodyBones.LastBone, "the count");
    }

    public static void PlatformsLogTypesAndParameterTypesAreTheEnginesNumbers()
    {
        Check.Same(13, (int)RuntimePlatform.LinuxPlayer, "this player");
        Check.Same(2, (int)RuntimePlatform.WindowsPlayer, "a standalone player");
        Check.Same(5, (int)RuntimePlatform.WindowsWebPlayer, "a web player");
        Check.Same(0, (int)LogType.Error, "Error");
        Check.Same(2, (int)LogType.Warning, "Warning");
        Check.Same(3, (int)LogType.Log, "Log");
        Check.Same(4, (int)LogType.Exception, "Exception");
        Check.Same(1, (int)AnimatorControllerParameterType.Float, "Float");
        Check.Same(3, (int)AnimatorControllerParameterType.Int, "Int");
        Check.Same(4, (int)AnimatorControllerParameterType.Bool, "Bool");
        Check.Same(9, (int)AnimatorControllerParameterType.Trigger, "Trigger");
    }
}
