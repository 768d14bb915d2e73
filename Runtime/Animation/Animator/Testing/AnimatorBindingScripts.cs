// Scripts of the first Animator binding tests: the avatar flags, the parameter list, the calls that
// do nothing here and the name hash, each answering with text.
using System;
using System.Reflection;
using ZanthEngine;

namespace ZanthTests
{
    public static class AnimatorNatives
    {
        static string Raised(Func<string> call)
        {
            try
            {
                return call();
            }
            catch (Exception e)
            {
                return e.GetType().FullName + ": " + e.Message;
            }
        }

        static bool IsControlled(Animator animator, Transform transform)
        {
            MethodInfo method = typeof(Animator).GetMethod("IsControlled", BindingFlags.Instance | BindingFlags.NonPublic);
            return (bool)method.Invoke(animator, new object[] { transform });
        }

        public static string Flags(Animator animator)
        {
            return Raised(() => animator.isOptimizable + " " + animator.isHuman + " " + animator.hasRootMotion + " "
                + animator.isRootPositionOrRotationControlledByCurves + " " + animator.humanScale);
        }

        public static string Parameters(Animator animator)
        {
            return Raised(() => {
                AnimatorControllerParameter[] parameters = animator.parameters;
                return (parameters == null ? "null" : parameters.Length.ToString()) + " " + animator.parameterCount;
            });
        }

        // The three calls that never look at the Animator, then one that does.
        public static string Inert(Animator animator, Transform transform)
        {
            return Raised(() => {
                animator.recorderStartTime = 1.0f;
                animator.recorderStopTime = 2.0f;
                return IsControlled(animator, null) + " " + IsControlled(animator, transform);
            }) + "|" + Raised(() => animator.isHuman.ToString());
        }

        public static string Hash(string name)
        {
            return Animator.StringToHash(name).ToString();
        }
    }
}
