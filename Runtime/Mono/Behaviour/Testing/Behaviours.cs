// The script behaviours the behaviour tests run. Each reports what it was called for through the
// journal, whose entries the tests compare with the calls they expect; Signal asks the test for an
// action of its own (enabling, disabling or destroying something) at that moment.
using System;
using System.Runtime.CompilerServices;
using ZanthEngine;

namespace ZanthTests
{
    public static class Journal
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Record(string entry);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Signal(string what);
    }

    public class Lifecycle : MonoBehaviour
    {
        void __internalAwake() { Journal.Record("__internalAwake"); }
        void Awake() { Journal.Record("Awake"); }
        void OnEnable() { Journal.Record("OnEnable"); }
        void Start() { Journal.Record("Start"); }
        void FixedUpdate() { Journal.Record("FixedUpdate"); }
        void Update() { Journal.Record("Update"); }
        void LateUpdate() { Journal.Record("LateUpdate"); }
        void OnDisable() { Journal.Record("OnDisable"); }
        void OnDestroy() { Journal.Record("OnDestroy"); }
    }

    [DefaultExecutionOrder(-100)]
    public class EarlyUpdater : MonoBehaviour
    {
        void Update() { Journal.Record("EarlyUpdater.Update"); }
    }

    public class PlainUpdater : MonoBehaviour
    {
        void Update() { Journal.Record("PlainUpdater.Update"); }
    }

    // Asks the test to act during its Update (for example to enable another behaviour).
    public class SignallingUpdater : MonoBehaviour
    {
        void Update()
        {
            Journal.Record("SignallingUpdater.Update");
            Journal.Signal("Update");
        }
    }

    public class ThrowingAwake : MonoBehaviour
    {
        void Awake()
        {
            Journal.Record("Awake");
            throw new InvalidOperationException("Awake refused");
        }
        void OnEnable() { Journal.Record("OnEnable"); }
        void Start() { Journal.Record("Start"); }
        void Update() { Journal.Record("Update"); }
        void OnDisable() { Journal.Record("OnDisable"); }
    }

    public class SelfDestroyingAwake : MonoBehaviour
    {
        void Awake()
        {
            Journal.Record("Awake");
            Journal.Signal("Awake");
        }
        void OnEnable() { Journal.Record("OnEnable"); }
    }

    public class Asset : ScriptableObject
    {
        void Awake() { Journal.Record("Awake"); }
        void OnEnable() { Journal.Record("OnEnable"); }
        void OnDisable() { Journal.Record("OnDisable"); }
        void OnDestroy() { Journal.Record("OnDestroy"); }
    }

    public class ThrowingUpdate : MonoBehaviour
    {
        void Update()
        {
            Journal.Record("Update");
            throw new InvalidOperationException("Update refused");
        }
    }
}

namespace ZanthTests
{
    // The Update benchmark's behaviour: the call itself is all it costs.
    public class EmptyUpdate : MonoBehaviour
    {
        void Update() {}
    }
}
