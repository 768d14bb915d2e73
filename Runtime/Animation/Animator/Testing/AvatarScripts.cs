// Scripts of the avatar and human trait binding tests: each answers as text what a script sees, so
// that the tests compare it with the native lookups. Members a game script cannot reach are called
// through reflection, as the engine's own managed code would call them.
using System;
using System.Globalization;
using System.Reflection;
using System.Text;
using ZanthEngine;

namespace ZanthTests
{
    public static class AvatarNatives
    {
        const BindingFlags kInternal = BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Instance | BindingFlags.Static;

        // The bits of the float, so that both sides print exactly the same value.
        static string F(float value) { return BitConverter.ToInt32(BitConverter.GetBytes(value), 0).ToString(CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return "(" + F(v.x) + " " + F(v.y) + " " + F(v.z) + ")"; }
        static string Q(Quaternion q) { return "(" + F(q.x) + " " + F(q.y) + " " + F(q.z) + " " + F(q.w) + ")"; }

        static object Call(Type type, object target, string method, params object[] arguments)
        {
            try
            {
                return type.GetMethod(method, kInternal).Invoke(target, arguments);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        // Every lookup over the ids -1 to one past the last, one line per kind.
        public static string Traits()
        {
            StringBuilder text = new StringBuilder();
            text.Append(HumanTrait.MuscleCount).Append(' ').Append(HumanTrait.BoneCount).Append(' ')
                .Append(HumanTrait.RequiredBoneCount).Append('\n');
            for (int bone = -1; bone <= HumanTrait.BoneCount; ++bone)
            {
                text.Append(HumanTrait.GetParentBone(bone)).Append(HumanTrait.RequiredBone(bone) ? "r" : "-");
                for (int dof = -1; dof <= 3; ++dof)
                    text.Append(',').Append(HumanTrait.MuscleFromBone(bone, dof));
                text.Append(' ');
            }
            text.Append('\n');
            for (int muscle = -1; muscle <= HumanTrait.MuscleCount; ++muscle)
                text.Append(HumanTrait.BoneFromMuscle(muscle)).Append(':').Append(F(HumanTrait.GetMuscleDefaultMin(muscle)))
                    .Append(':').Append(F(HumanTrait.GetMuscleDefaultMax(muscle))).Append(' ');
            return text.ToString();
        }

        // The two name lists joined by '|', and whether a second read made new arrays.
        public static string Names()
        {
            string[] bones = HumanTrait.BoneName;
            string[] muscles = HumanTrait.MuscleName;
            bool fresh = !ReferenceEquals(bones, HumanTrait.BoneName) && !ReferenceEquals(muscles, HumanTrait.MuscleName);
            return string.Join("|", bones) + "\n" + string.Join("|", muscles) + "\n" + (fresh ? "fresh" : "shared");
        }

        // What a script reads of an avatar: validity, humanness, then per bone 0-53 collider, axis
        // length, pre- and post-rotation, limit sign and the two muscle-space rotations.
        public static string Describe(Avatar avatar)
        {
            StringBuilder text = new StringBuilder();
            text.Append(avatar.isValid).Append(' ').Append(avatar.isHuman).Append('\n');
            Quaternion parent = new Quaternion { x = 0.1f, y = 0.2f, z = 0.3f, w = 0.9f };
            Quaternion rotation = new Quaternion { x = -0.2f, y = 0.4f, z = 0.1f, w = 0.8f };
            Vector3 muscles = new Vector3 { x = 0.5f, y = -0.25f, z = 1.0f };
            for (int bone = 0; bone < HumanTrait.BoneCount; ++bone)
            {
                text.Append(bone).Append(' ').Append((bool)Call(typeof(HumanTrait), null, "HasCollider", avatar, bone) ? "c" : "-")
                    .Append(' ').Append(F((float)Call(typeof(Avatar), avatar, "GetAxisLength", bone)))
                    .Append(' ').Append(Q((Quaternion)Call(typeof(Avatar), avatar, "GetPreRotation", bone)))
                    .Append(' ').Append(Q((Quaternion)Call(typeof(Avatar), avatar, "GetPostRotation", bone)))
                    .Append(' ').Append(V((Vector3)Call(typeof(Avatar), avatar, "GetLimitSign", bone)))
                    .Append(' ').Append(Q((Quaternion)Call(typeof(Avatar), avatar, "GetZYRoll", bone, muscles)))
                    .Append(' ').Append(Q((Quaternion)Call(typeof(Avatar), avatar, "GetZYPostQ", bone, parent, rotation)))
                    .Append('\n');
            }
            return text.ToString();
        }

        public static void Edit(Avatar avatar, int muscle, float min, float max, int parameter, float value)
        {
            Call(typeof(Avatar), avatar, "SetMuscleMinMax", muscle, min, max);
            Call(typeof(Avatar), avatar, "SetParameter", parameter, value);
        }

        // The exception's type and message when the call on the avatar (null, or one whose engine
        // object is gone) raised, "none" otherwise.
        public static string Refused(Avatar avatar, string which)
        {
            try
            {
                if (which == "isValid")
                    return avatar.isValid.ToString();
                if (which == "HasCollider")
                    Call(typeof(HumanTrait), null, "HasCollider", avatar, 0);
                else
                    Call(typeof(Avatar), null, "INTERNAL_CALL_GetPreRotation", avatar, 0, null);
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }
    }
}
