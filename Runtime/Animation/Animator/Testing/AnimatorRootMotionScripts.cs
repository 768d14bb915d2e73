// Scripts of the Animator's root-motion, setting and evaluation-control tests: calls answering with
// text, and the behaviours that call the Animator from inside its own update (OnAnimatorIK,
// OnAnimatorMove) or receive its animation events.
using System;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using ZanthEngine;

namespace ZanthTests
{
    public static class RootMotionCalls
    {
        // A managed bool whose byte is any value, as native code or marshalling may hand one over.
        [StructLayout(LayoutKind.Explicit)]
        struct BoolByte
        {
            [FieldOffset(0)] public byte Byte;
            [FieldOffset(0)] public bool Value;
        }

        static string Text(Vector3 v)
        {
            return v.x + " " + v.y + " " + v.z;
        }

        static string Text(Quaternion q)
        {
            return q.x + " " + q.y + " " + q.z + " " + q.w;
        }

        static object CallHidden(Animator animator, string name, params object[] arguments)
        {
            MethodInfo method = typeof(Animator).GetMethod(name, BindingFlags.Instance | BindingFlags.NonPublic);
            try
            {
                return method.Invoke(animator, arguments);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        public static bool InIKPass(Animator animator)
        {
            return (bool)CallHidden(animator, "CheckIfInIKPassInternal");
        }

        public static string InIKPassText(Animator animator)
        {
            return InIKPass(animator).ToString();
        }

        public static string ResolveHash(Animator animator, int hash)
        {
            string name = animator.ResolveHash(hash);
            return name == null ? "null" : "[" + name + "]";
        }

        // Every getter, then the root and the mass-centre switch read back after writing them.
        public static string Settings(Animator animator)
        {
            string read = animator.isInitialized + " | " + Text(animator.deltaPosition) + " | " + Text(animator.deltaRotation)
                + " | " + Text(animator.velocity) + " | " + Text(animator.angularVelocity) + " | " + Text(animator.rootPosition)
                + " | " + Text(animator.rootRotation) + " | " + animator.applyRootMotion + " " + animator.linearVelocityBlending
                + " " + (int)animator.updateMode + " " + animator.hasTransformHierarchy + " "
                + animator.allowConstantClipSamplingOptimization + " " + animator.gravityWeight + " | "
                + animator.layersAffectMassCenter + " " + animator.leftFeetBottomHeight + " " + animator.rightFeetBottomHeight
                + " " + animator.logWarnings + " " + animator.fireEvents + " " + InIKPass(animator);
            Vector3 position;
            position.x = 1.0f;
            position.y = 2.0f;
            position.z = 3.0f;
            animator.rootPosition = position;
            Quaternion half;
            half.x = 0.0f;
            half.y = 0.0f;
            half.z = 0.0f;
            half.w = 0.5f;
            animator.rootRotation = half;
            animator.layersAffectMassCenter = true;
            return read + " || " + Text(animator.rootPosition) + " | " + Text(animator.rootRotation) + " | "
                + animator.layersAffectMassCenter;
        }

        public static string RootRotation(Animator animator, float x, float y, float z, float w)
        {
            Quaternion q;
            q.x = x;
            q.y = y;
            q.z = z;
            q.w = w;
            animator.rootRotation = q;
            return Text(animator.rootRotation);
        }

        // The bool property set from a managed bool holding the byte; the byte the getter gives back.
        public static string BoolByteRoundTrip(Animator animator, string property, int value)
        {
            BoolByte sent = new BoolByte();
            sent.Byte = (byte)value;
            PropertyInfo info = typeof(Animator).GetProperty(property);
            info.SetValue(animator, sent.Value, null);
            BoolByte read = new BoolByte();
            read.Value = (bool)info.GetValue(animator, null);
            return read.Byte.ToString();
        }

        public static string SetUpdateMode(Animator animator, int mode)
        {
            animator.updateMode = (AnimatorUpdateMode)mode;
            return ((int)animator.updateMode).ToString();
        }

        public static void Update(Animator animator, float deltaTime)
        {
            animator.Update(deltaTime);
        }

        public static void Rebind(Animator animator)
        {
            animator.Rebind();
        }

        public static void ApplyBuiltinRootMotion(Animator animator)
        {
            animator.ApplyBuiltinRootMotion();
        }

        public static void SetFireEvents(Animator animator, bool fire)
        {
            animator.fireEvents = fire;
        }

        // The exception a binding of the Animator raised, its arguments all defaults.
        public static string Refused(Animator animator, string name)
        {
            MethodInfo method = typeof(Animator).GetMethod(name, BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic);
            if (method == null)
                return "no such method";
            ParameterInfo[] parameters = method.GetParameters();
            object[] arguments = new object[parameters.Length];
            for (int i = 0; i < parameters.Length; ++i)
            {
                Type type = parameters[i].ParameterType.IsByRef ? parameters[i].ParameterType.GetElementType() : parameters[i].ParameterType;
                arguments[i] = type.IsValueType ? Activator.CreateInstance(type) : null;
            }
            try
            {
                method.Invoke(animator, arguments);
                return "none";
            }
            catch (TargetInvocationException e)
            {
                return e.InnerException.GetType().FullName + ": " + e.InnerException.Message;
            }
        }
    }

    // In OnAnimatorIK: whether the watched Animator's pass reads as the IK pass, and (a set number
    // of times) its own Update and Rebind called from inside its update.
    public class IKPassProbe : MonoBehaviour
    {
        public static StringBuilder log = new StringBuilder();
        static int reentrantCalls;

        static Animator animator;

        public static void Reenter(int calls)
        {
            reentrantCalls = calls;
        }

        public static void Watch(Animator watched)
        {
            animator = watched;
        }

        public static string Take()
        {
            string text = log.ToString();
            log.Length = 0;
            return text;
        }

        void OnAnimatorIK(int layer)
        {
            log.Append("IK" + layer + ":" + RootMotionCalls.InIKPass(animator) + " ");
            if (reentrantCalls > 0)
            {
                --reentrantCalls;
                animator.Update(0.1f);
                animator.Rebind();
                log.Append("back ");
            }
        }
    }

    // In OnAnimatorMove: the watched Animator's root moved to (1, 0, 0) and its built-in root
    // motion applied.
    public class RootMover : MonoBehaviour
    {
        static Animator animator;

        public static void Watch(Animator watched)
        {
            animator = watched;
        }

        void OnAnimatorMove()
        {
            Vector3 position;
            position.x = 1.0f;
            position.y = 0.0f;
            position.z = 0.0f;
            animator.rootPosition = position;
            animator.ApplyBuiltinRootMotion();
        }
    }

    // The rise clip's events, in the order they came.
    public class RiseEvents : MonoBehaviour
    {
        public static StringBuilder log = new StringBuilder();

        public static string Take()
        {
            string text = log.ToString();
            log.Length = 0;
            return text;
        }

        void Early() { log.Append("Early "); }
        void Late() { log.Append("Late "); }
    }
}
