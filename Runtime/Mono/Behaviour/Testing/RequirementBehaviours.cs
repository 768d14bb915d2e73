// Behaviours whose classes name the components they need beside them.
using ZanthEngine;

namespace ZanthTests
{
    [RequireComponent(typeof(Transform), typeof(SecondReceiver))]
    public class NeedsTwo : MonoBehaviour
    {
    }

    // Its own requirement first, then its base's; the repeated Transform is named once.
    [RequireComponent(typeof(Receiver), typeof(Transform))]
    public class NeedsMore : NeedsTwo
    {
    }

    [RequireComponent(typeof(Receiver))]
    [RequireComponent(typeof(Invoker))]
    public class NeedsTwice : MonoBehaviour
    {
    }
}
