// Scripts of the avatar builder and pose handler binding tests: builds as a game script makes them,
// and a handler's reads and writes answered as text (float bits) for the tests to compare with the
// native handler. The handler's bool answers are reached through reflection, as the class's own
// code reaches them.
using System;
using System.Globalization;
using System.Reflection;
using System.Text;
using ZanthEngine;

namespace ZanthTests
{
    public static class AvatarBuilderScripts
    {
        const BindingFlags kInternal = BindingFlags.NonPublic | BindingFlags.Static;

        static string F(float value) { return BitConverter.ToInt32(BitConverter.GetBytes(value), 0).ToString(CultureInfo.InvariantCulture); }

        public static Avatar Generic(GameObject go, string rootMotionName)
        {
            return AvatarBuilder.BuildGenericAvatar(go, rootMotionName);
        }

        public static HumanDescription NewDescription() { return new HumanDescription(); }

        public static Avatar Human(GameObject go, HumanDescription description)
        {
            return AvatarBuilder.BuildHumanAvatar(go, description);
        }

        // The message of what the build raised, or "none".
        public static string GenericRaises(GameObject go)
        {
            try { AvatarBuilder.BuildGenericAvatar(go, null); }
            catch (NullReferenceException e) { return e.Message; }
            return "none";
        }

        public static string HumanRaises(GameObject go)
        {
            try { AvatarBuilder.BuildHumanAvatar(go, new HumanDescription()); }
            catch (NullReferenceException e) { return e.Message; }
            return "none";
        }

        // The hierarchy calls as a script makes them; the message of what they raised, or "none".
        public static string Optimize(GameObject go, string[] exposed)
        {
            try { AnimatorUtility.OptimizeTransformHierarchy(go, exposed); }
            catch (NullReferenceException e) { return "raised '" + e.Message + "'"; }
            return "none";
        }

        public static string Deoptimize(GameObject go)
        {
            try { AnimatorUtility.DeoptimizeTransformHierarchy(go); }
            catch (NullReferenceException e) { return "raised '" + e.Message + "'"; }
            return "none";
        }

        public static string[] ExposedWithNull(string path) { return new string[] { null, path }; }

        public static HumanPoseHandler NewHandler(Avatar avatar, Transform root) { return new HumanPoseHandler(avatar, root); }

        static bool Call(string method, HumanPoseHandler handler, ref Vector3 position, ref Quaternion rotation, float[] muscles)
        {
            object[] arguments = { handler, position, rotation, muscles };
            bool answer = (bool)typeof(HumanPoseHandler).GetMethod(method, kInternal).Invoke(null, arguments);
            position = (Vector3)arguments[1];
            rotation = (Quaternion)arguments[2];
            return answer;
        }

        static string Describe(bool answer, Vector3 position, Quaternion rotation, float[] muscles)
        {
            StringBuilder s = new StringBuilder(answer ? "true" : "false");
            s.Append(" (").Append(F(position.x)).Append(' ').Append(F(position.y)).Append(' ').Append(F(position.z)).Append(") (");
            s.Append(F(rotation.x)).Append(' ').Append(F(rotation.y)).Append(' ').Append(F(rotation.z)).Append(' ').Append(F(rotation.w)).Append(')');
            if (muscles != null)
                foreach (float m in muscles)
                    s.Append(' ').Append(F(m));
            return s.ToString();
        }

        // A read into an array of `count` values that start at 7 and a position and rotation that
        // start at (7, 7, 7) and (7, 7, 7, 7): what the call answered and left in them.
        public static string Read(HumanPoseHandler handler, int count)
        {
            Vector3 position = new Vector3 { x = 7, y = 7, z = 7 };
            Quaternion rotation = new Quaternion { x = 7, y = 7, z = 7, w = 7 };
            float[] muscles = count < 0 ? null : new float[count];
            for (int i = 0; muscles != null && i < count; ++i)
                muscles[i] = 7;
            bool answer = Call("INTERNAL_CALL_Internal_GetHumanPose", handler, ref position, ref rotation, muscles);
            return Describe(answer, position, rotation, muscles);
        }

        // The public read, then a write of that pose with muscle `muscle` set to `value`.
        public static string ReadAndWrite(HumanPoseHandler handler, int muscle, float value)
        {
            HumanPose pose = new HumanPose();
            handler.GetHumanPose(ref pose);
            string before = Describe(true, pose.bodyPosition, pose.bodyRotation, pose.muscles);
            pose.muscles[muscle] = value;
            handler.SetHumanPose(ref pose);
            return before;
        }

        // Whether a write of `count` zero muscles was taken.
        public static bool Write(HumanPoseHandler handler, int count)
        {
            Vector3 position = new Vector3();
            Quaternion rotation = new Quaternion { w = 1 };
            return Call("INTERNAL_CALL_Internal_SetHumanPose", handler, ref position, ref rotation, count < 0 ? null : new float[count]);
        }

        public static void Dispose(HumanPoseHandler handler) { handler.Dispose(); }

        // Whether the handler holds a native handler.
        public static bool HoldsNative(HumanPoseHandler handler)
        {
            FieldInfo field = typeof(HumanPoseHandler).GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance);
            return (IntPtr)field.GetValue(handler) != IntPtr.Zero;
        }
    }
}
