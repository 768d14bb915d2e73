// Scripts that drive the Behaviour bindings: each reads or sets the state of the behaviour it is
// given; the native test arranges the game object and checks the engine's side.
using System;
using ZanthEngine;

namespace ZanthTests
{
    public static class BehaviourBindingChecks
    {
        // "enabled,isActiveAndEnabled" as 0 and 1.
        public static string State(Behaviour behaviour)
        {
            return (behaviour.enabled ? "1" : "0") + "," + (behaviour.isActiveAndEnabled ? "1" : "0");
        }

        public static void SetEnabled(Behaviour behaviour, bool value)
        {
            behaviour.enabled = value;
        }

        // The exception's type name, or "" when nothing was thrown.
        public static string ThrowsOnNull(Behaviour behaviour)
        {
            try
            {
                bool unused = behaviour.enabled;
            }
            catch (NullReferenceException exception)
            {
                return exception.GetType().Name + ":" + exception.Message;
            }
            return "";
        }
    }
}
