// Managed classes the script-class tests look up, classify and bind.
using System;
using System.Collections;
using ZanthEngine;

namespace ZanthTests
{
    public class Outer
    {
        public class Inner
        {
            public class Deepest {}
        }
    }

    // A script behaviour named like an engine component.
    public class Transform : MonoBehaviour {}
    public class PlainBehaviour : MonoBehaviour {}
    public class Settings : ScriptableObject {}
    public abstract class AbstractBehaviour : MonoBehaviour {}
    public class GenericBehaviour<T> : MonoBehaviour {}
    public class NotAScript {}

    [DisallowMultipleComponent]
    [RequireComponent(typeof(ZanthEngine.Transform), typeof(Camera))]
    [DefaultExecutionOrder(-50)]
    public class AttributedBehaviour : MonoBehaviour {}
    public class DerivedFromAttributed : AttributedBehaviour {}

    // Message methods, right and wrong.
    public class UpdateWithParameter : MonoBehaviour { void Update(int frame) {} }
    public class CoroutineStart : MonoBehaviour
    {
        IEnumerator Start() { yield return null; }
        IEnumerator Update() { yield return null; }
        void LateUpdate() {}
    }
    public class BaseWithUpdate : MonoBehaviour { void Update() {} void FixedUpdate() {} }
    public class DerivedWithUpdate : BaseWithUpdate { void Update() {} }
    public class StaticUpdate : MonoBehaviour { static void Update() {} }
    public class AudioFilterRight : MonoBehaviour { void OnAudioFilterRead(float[] data, int channels) {} }
    public class AudioFilterShort : MonoBehaviour { void OnAudioFilterRead(float[] data) {} }
    public class NetworkViewOne : MonoBehaviour { void OnSerializeNetworkView(BitStream stream) {} }
    public class NetworkViewTwo : MonoBehaviour { void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info) {} }
    public class NetworkViewThree : MonoBehaviour
    {
        void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info, int extra) {}
    }
    public class RenderImageWrong : MonoBehaviour { void OnRenderImage(RenderTexture source, int destination) {} }
    public class CollisionTyped : MonoBehaviour { void OnCollisionEnter(Collision collision) {} }
    public class CollisionAsObject : MonoBehaviour { void OnCollisionEnter(object collision) {} }
    public class CollisionWrong : MonoBehaviour { void OnCollisionEnter(int collision) {} }
    public class CollisionTwoParameters : MonoBehaviour { void OnCollisionEnter(Collision a, Collision b) {} }
    public class VisibleWithParameter : MonoBehaviour { void OnBecameVisible(int camera) {} }
    public class ParticleOnGameObject : MonoBehaviour { void OnParticleCollision(GameObject other) {} }
    public class ParticleOnComponent : MonoBehaviour { void OnParticleCollision(Component other) {} }
    public class ControllerHitAnything : MonoBehaviour { void OnControllerColliderHit(int hit) {} }
    public class LevelLoaded : MonoBehaviour { void OnLevelWasLoaded(int level) {} }
    public class PauseWithBool : ScriptableObject { void OnApplicationPause(bool paused) {} }
    [SharedBetweenAnimatorsAttribute]
    public class SharedStateMachine : StateMachineBehaviour {}
    [DefaultExecutionOrder(25)]
    public class OrderedBehaviour : MonoBehaviour { void Update() {} }
    public class NetworkedBehaviour : MonoBehaviour
    {
        [RPC] void Hit() {}
        [RPC] void Heal(int amount) {}
        void NotRemote() {}
    }
}
