// State machine behaviour classes of the controller's behaviour search: a class, one derived from
// it, an unrelated behaviour, and a class outside the behaviours.
using ZanthEngine;

namespace ZanthTests
{
    public class ReachBehaviour : StateMachineBehaviour {}
    public class DeepReachBehaviour : ReachBehaviour {}
    public class OtherBehaviour : StateMachineBehaviour {}
    public class NotABehaviour {}
}

namespace ZanthTests
{
    using System.Reflection;
    using ZanthEngine.Experimental.Director;

    // Behaviours that write every message they receive into one log, in arrival order.
    public static class StateMessageLog
    {
        public static string text = "";
        public static string Take() { string taken = text; text = ""; return taken; }
        public static int FullPath(AnimatorStateInfo info)
        {
            object boxed = info;
            return (int)typeof(AnimatorStateInfo).GetField("m_FullPath", BindingFlags.Instance | BindingFlags.NonPublic).GetValue(boxed);
        }
    }

    public class EnterExitBehaviour : StateMachineBehaviour
    {
        public void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer)
        {
            StateMessageLog.text += "enter " + StateMessageLog.FullPath(info) + " " + layer + (animator != null ? " animator" : "") + ";";
        }
        public void OnStateExit(Animator animator, AnimatorStateInfo info, int layer)
        {
            StateMessageLog.text += "exit " + StateMessageLog.FullPath(info) + " " + layer + ";";
        }
    }

    // Takes the controller playable as a fourth parameter.
    public class PlayableAwareBehaviour : StateMachineBehaviour
    {
        public void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer, AnimatorControllerPlayable playable)
        {
            StateMessageLog.text += "playable enter " + StateMessageLog.FullPath(info) + " layers " + playable.layerCount + ";";
        }
        public void OnStateMachineEnter(Animator animator, int pathHash)
        {
            StateMessageLog.text += "machine enter " + pathHash + ";";
        }
    }

    // A wrong signature is never called.
    public class WrongSignatureBehaviour : StateMachineBehaviour
    {
        public void OnStateEnter(int layer) { StateMessageLog.text += "wrong;"; }
    }

    [SharedBetweenAnimators]
    public class SharedBehaviour : StateMachineBehaviour
    {
        public void OnStateExit(Animator animator, AnimatorStateInfo info, int layer)
        {
            StateMessageLog.text += "shared exit " + StateMessageLog.FullPath(info) + ";";
        }
    }
}
