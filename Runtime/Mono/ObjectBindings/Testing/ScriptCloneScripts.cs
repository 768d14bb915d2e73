// A script whose fields point into its own hierarchy and outside it, cloned from a script.
using System;
using ZanthEngine;

namespace ZanthTests
{
    public class ClonePointer : MonoBehaviour
    {
        public Transform child;
        public GameObject childObject;
        public ClonePointer self;
        public Transform[] inside;
        public Transform outside;
    }

    public static class ScriptCloneChecks
    {
        // "ok" when the clone's references point into the clone, else what differs.
        public static string ClonedScriptPointsAtTheClonesChild()
        {
            GameObject root = new GameObject("root");
            GameObject child = new GameObject("child");
            child.transform.SetParent(root.transform, false);
            GameObject other = new GameObject("other");
            ClonePointer pointer = root.AddComponent<ClonePointer>();
            pointer.child = child.transform;
            pointer.childObject = child;
            pointer.self = pointer;
            pointer.inside = new Transform[] { root.transform, null, child.transform };
            pointer.outside = other.transform;

            GameObject clone = (GameObject)ZanthEngine.Object.Instantiate(root);
            ClonePointer copy = clone.GetComponent<ClonePointer>();
            if (copy == null || copy == pointer)
                return "no copy of the script";
            Transform clonedChild = clone.transform.GetChild(0);
            string problems = "";
            if (clonedChild == child.transform)
                problems += " the clone's child is the original's;";
            if (copy.child != clonedChild)
                problems += " child;";
            if (copy.childObject != clonedChild.gameObject)
                problems += " childObject;";
            if (copy.self != copy)
                problems += " self;";
            if (copy.inside == null || copy.inside.Length != 3 || copy.inside[0] != clone.transform || copy.inside[1] != null ||
                copy.inside[2] != clonedChild)
                problems += " inside;";
            if (copy.outside != other.transform)
                problems += " outside;";
            if (pointer.child != child.transform || pointer.self != pointer)
                problems += " the original changed;";
            return problems.Length == 0 ? "ok" : problems;
        }
    }
}
