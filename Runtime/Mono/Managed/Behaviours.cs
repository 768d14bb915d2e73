// The component classes scripts derive from: Component (anything on a game object), Behaviour (a
// component that can be switched on and off) and MonoBehaviour, the base of every script component.
// A script's behaviour is the native MonoBehaviour behind it.
namespace ZanthEngine
{
    public partial class Component : Object {}

    public partial class Behaviour : Component {}

    public partial class MonoBehaviour : Behaviour
    {
        public MonoBehaviour() {}
    }
}
