// The component of the hidden game object the player makes while a request for the web camera or
// the microphone waits for the user's answer; the player finds it on that object by its class name.
// The window that puts the question to the user belongs to the immediate-mode GUI, which this
// player does not have yet, so the class holds nothing: the object and its component are all a
// pending request needs until the GUI can draw the question and pass the user's answer on.
namespace ZanthEngine
{
    public class UserAuthorizationDialog : MonoBehaviour
    {
    }
}
