// The game's script assembly of the MonoManager tests: one behaviour and one scriptable object.
using ZanthEngine;

namespace Game
{
    public class Player : MonoBehaviour {}
    public class Inventory : ScriptableObject {}
}
