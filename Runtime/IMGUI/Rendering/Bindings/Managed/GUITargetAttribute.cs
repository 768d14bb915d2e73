using System;
using System.Reflection;

namespace ZanthEngine
{
    // The displays an OnGUI method draws on; without it, the first display only.
    [AttributeUsage(AttributeTargets.Method)]
    public class GUITargetAttribute : Attribute
    {
        internal int displayMask;

        public GUITargetAttribute() { displayMask = -1; }
        public GUITargetAttribute(int displayIndex) { displayMask = 1 << displayIndex; }
        public GUITargetAttribute(int displayIndex, int displayIndex1)
        {
            displayMask = (1 << displayIndex) | (1 << displayIndex1);
        }
        public GUITargetAttribute(int displayIndex, int displayIndex1, params int[] displayIndexList)
        {
            displayMask = (1 << displayIndex) | (1 << displayIndex1);
            foreach (int index in displayIndexList)
                displayMask |= 1 << index;
        }

        // -1 when the method has no attribute (the engine then uses the first display).
        static int GetGUITargetAttrValue(Type klass, string methodName)
        {
            MethodInfo method = klass.GetMethod(methodName, BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance);
            if (method == null)
                return -1;
            foreach (object attribute in method.GetCustomAttributes(true))
            {
                GUITargetAttribute target = attribute as GUITargetAttribute;
                if (target != null)
                    return target.displayMask;
            }
            return -1;
        }
    }
}
