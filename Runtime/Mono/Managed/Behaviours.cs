// The component classes scripts derive from: Component (anything on a game object), Behaviour (a
// component that can be switched on and off) and MonoBehaviour, the base of every script component.
// A script's behaviour is the native MonoBehaviour behind it; the delayed calls of a script's own
// methods (Invoke and its relatives) are kept by the engine's delayed-call manager. The bound
// members of MonoBehaviour come from the binding manifest of area 28.
namespace ZanthEngine
{
    public partial class Component : Object {}

    public partial class Behaviour : Component {}

    public partial class MonoBehaviour : Behaviour
    {

        // Cancels every pending invoke of this behaviour.
        public void CancelInvoke() { Internal_CancelInvokeAll(); }

        // Whether any invoke of this behaviour is pending.
        public bool IsInvoking() { return Internal_IsInvokingAll(); }
    }
}
