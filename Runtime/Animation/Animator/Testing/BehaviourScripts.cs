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
