// Scripts that hold engine objects where only the scripting runtime's liveness walk can see them:
// in a field that is not serialized, in a running coroutine's enumerator, in a static field.
using System.Collections;
using ZanthEngine;

namespace ZanthTests
{
    public class UnusedAssetHolder : MonoBehaviour
    {
        [System.NonSerialized]
        private Object held;
        public Object serialized;

        public void Hold(Object target) { held = target; }
        public void HoldSerialized(Object target) { serialized = target; }
        public void Drop() { held = null; }
        public bool Holds() { return held != null; }
    }

    public class UnusedAssetStaticHolder
    {
        public static Object held;

        public static void Hold(Object target) { held = target; }
        public static void Drop() { held = null; }
    }

    public class UnusedAssetCoroutineHolder : MonoBehaviour
    {
        public void HoldInCoroutine(Object target) { StartCoroutine(Keep(target)); }

        IEnumerator Keep(Object target)
        {
            while (true)
            {
                if (target == null)
                    Journal.Record("lost");
                yield return null;
            }
        }
    }

    public class UnusedScriptObject : ScriptableObject
    {
        void OnDisable() { Journal.Record("UnusedScriptObject.OnDisable"); }
        void OnDestroy() { Journal.Record("UnusedScriptObject.OnDestroy"); }
    }
}
