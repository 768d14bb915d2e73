// Scripts of the Animator's behaviour, target, bone, controller, avatar and statistics binding
// tests: each call answers with text, an exception as its class and message.
using System;
using System.Reflection;
using ZanthEngine;

namespace ZanthTests
{
    public interface ILookupMark {}
    [SharedBetweenAnimators] public class LookupBase : StateMachineBehaviour {}
    [SharedBetweenAnimators] public class LookupDerived : LookupBase, ILookupMark {}
    [SharedBetweenAnimators] public class LookupOther : StateMachineBehaviour {}
    public class LookupUnused : StateMachineBehaviour {}
    // No instance can be made of it: its behaviours have no managed object.
    [SharedBetweenAnimators] public abstract class LookupAbstract : StateMachineBehaviour {}

    public static class AnimatorTargetCalls
    {
        static string Raised(Func<string> call)
        {
            try
            {
                return call();
            }
            catch (TargetInvocationException e)
            {
                return e.InnerException.GetType().FullName + ": " + e.InnerException.Message;
            }
            catch (Exception e)
            {
                return e.GetType().FullName + ": " + e.Message;
            }
        }

        static object Hidden(Animator animator, string name, Type[] types, params object[] arguments)
        {
            MethodInfo method = typeof(Animator).GetMethod(name, BindingFlags.Instance | BindingFlags.NonPublic, null, types, null);
            return method.Invoke(animator, arguments);
        }

        // A behaviour's class name, "null" for none.
        static string Kind(object found)
        {
            return found == null ? "null" : found.GetType().Name;
        }

        static string Listed(Array found)
        {
            if (found == null)
                return "null";
            string text = found.GetType().GetElementType().Name + "[] " + found.Length;
            foreach (object element in found)
                text += " " + element.GetType().Name;
            return text;
        }

        static Vector3 V(float x, float y, float z)
        {
            Vector3 v;
            v.x = x;
            v.y = y;
            v.z = z;
            return v;
        }

        static Quaternion Q(float x, float y, float z, float w)
        {
            Quaternion q;
            q.x = x;
            q.y = y;
            q.z = z;
            q.w = w;
            return q;
        }

        static string Vector(Vector3 v)
        {
            return v.x + "," + v.y + "," + v.z;
        }

        static string Rotation(Quaternion q)
        {
            return q.x.ToString("R") + "," + q.y.ToString("R") + "," + q.z.ToString("R") + "," + q.w.ToString("R");
        }

        // By base class, subclass and interface, the typed arrays, and a class nothing matches.
        public static string Lookups(Animator animator)
        {
            return Raised(() => Kind(animator.GetBehaviour<LookupBase>()) + "|"
                + Kind(animator.GetBehaviour<LookupDerived>()) + "|"
                + Kind(Hidden(animator, "GetBehaviour", new Type[] { typeof(Type) }, typeof(ILookupMark))) + "|"
                + Kind(animator.GetBehaviour<LookupUnused>()) + "|"
                + Listed(animator.GetBehaviours<LookupBase>()) + "|"
                + Listed(animator.GetBehaviours<LookupDerived>()) + "|"
                + Listed((Array)Hidden(animator, "GetBehaviours", new Type[] { typeof(Type) }, typeof(ILookupMark))) + "|"
                + Listed(animator.GetBehaviours<LookupUnused>()));
        }

        // Every behaviour of the base class, typed as asked (the cast fails otherwise).
        public static LookupBase[] BaseBehaviours(Animator animator)
        {
            return animator.GetBehaviours<LookupBase>();
        }

        public static string AbstractLookups(Animator animator)
        {
            return Raised(() => Listed(animator.GetBehaviours<LookupAbstract>())) + "|"
                + Raised(() => Kind(animator.GetBehaviour<LookupAbstract>()));
        }

        // A null type on any Animator, even a destroyed one.
        public static string NullType(Animator animator)
        {
            return Raised(() => Kind(Hidden(animator, "GetBehaviour", new Type[] { typeof(Type) }, new object[] { null }))) + "|"
                + Raised(() => Listed((Array)Hidden(animator, "GetBehaviours", new Type[] { typeof(Type) }, new object[] { null })));
        }

        // Every row of the group on one Animator, each answer or exception in turn.
        public static string EveryRow(Animator animator, Transform transform, Avatar avatar, RuntimeAnimatorController controller)
        {
            Func<string>[] rows = {
                () => Kind(animator.GetBehaviour<LookupBase>()),
                () => Listed(animator.GetBehaviours<LookupBase>()),
                () => animator.stabilizeFeet.ToString(),
                () => { animator.stabilizeFeet = true; return "set"; },
                () => animator.feetPivotActive.ToString(),
                () => { animator.feetPivotActive = 0.5f; return "set"; },
                () => animator.pivotWeight.ToString(),
                () => Vector(animator.pivotPosition),
                () => { animator.MatchTarget(V(0.0f, 0.0f, 0.0f), Q(0.0f, 0.0f, 0.0f, 1.0f), AvatarTarget.Root, new MatchTargetWeightMask(V(1.0f, 1.0f, 1.0f), 0.0f), 0.0f, 1.0f); return "set"; },
                () => { animator.InterruptMatchTarget(false); return "set"; },
                () => animator.isMatchingTarget.ToString(),
                () => { animator.SetTarget(AvatarTarget.Body, 0.5f); return "set"; },
                () => Vector(animator.targetPosition),
                () => Rotation(animator.targetRotation),
                () => Hidden(animator, "IsBoneTransform", new Type[] { typeof(Transform) }, transform).ToString(),
                () => animator.avatarRoot == null ? "null" : "root",
                () => animator.GetBoneTransform(0) == null ? "null" : "bone",
                () => animator.runtimeAnimatorController == null ? "null" : "controller",
                () => { animator.runtimeAnimatorController = controller; return "set"; },
                () => animator.avatar == null ? "null" : "avatar",
                () => { animator.avatar = avatar; return "set"; },
                () => (string)Hidden(animator, "GetStats", new Type[0]),
            };
            string text = "";
            foreach (Func<string> row in rows)
                text += Raised(row) + "\n";
            return text;
        }

        // The match window: a request with start and target, then whether it runs and where it ends.
        public static string Match(Animator animator, int target, float start, float end)
        {
            return Raised(() => {
                animator.MatchTarget(V(1.0f, 2.0f, 3.0f), Q(0.0f, 0.0f, 0.0f, 0.0f), (AvatarTarget)target,
                                     new MatchTargetWeightMask(V(1.0f, 1.0f, 1.0f), 1.0f), start, end);
                return animator.isMatchingTarget.ToString();
            });
        }

        public static string Interrupt(Animator animator, bool complete)
        {
            return Raised(() => { animator.InterruptMatchTarget(complete); return animator.isMatchingTarget.ToString(); });
        }

        public static string Feet(Animator animator, float pivot)
        {
            return Raised(() => {
                animator.stabilizeFeet = true;
                animator.feetPivotActive = pivot;
                return animator.stabilizeFeet + " " + animator.feetPivotActive + " " + animator.pivotWeight + " " + Vector(animator.pivotPosition);
            });
        }

        public static string Target(Animator animator, int target, float time)
        {
            return Raised(() => {
                animator.SetTarget((AvatarTarget)target, time);
                return Vector(animator.targetPosition) + " " + Rotation(animator.targetRotation);
            });
        }

        public static string IsBone(Animator animator, Transform candidate)
        {
            return Raised(() => Hidden(animator, "IsBoneTransform", new Type[] { typeof(Transform) }, candidate).ToString());
        }

        public static Transform Bone(Animator animator, int bone)
        {
            return animator.GetBoneTransform(bone);
        }

        public static Transform AvatarRoot(Animator animator)
        {
            return animator.avatarRoot;
        }

        // The controller the getter answers after the setter.
        public static RuntimeAnimatorController SetController(Animator animator, RuntimeAnimatorController controller)
        {
            animator.runtimeAnimatorController = controller;
            return animator.runtimeAnimatorController;
        }

        public static Avatar SetAvatar(Animator animator, Avatar avatar)
        {
            animator.avatar = avatar;
            return animator.avatar;
        }

        public static string Stats(Animator animator)
        {
            return Raised(() => (string)Hidden(animator, "GetStats", new Type[0]));
        }
    }
}
