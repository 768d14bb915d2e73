// The types of the assembly the sample writer's --game-script cases name: a game class in the
// global namespace, where the player looks a scene's class up, and two it would not find by the
// name alone, one nested in the first and one of a namespace.
using ZanthEngine;

public class WriterGame : MonoBehaviour
{
    public class NestedWriterGame : MonoBehaviour
    {
    }
}

namespace WriterGames
{
    public class NamespacedWriterGame : MonoBehaviour
    {
    }
}
