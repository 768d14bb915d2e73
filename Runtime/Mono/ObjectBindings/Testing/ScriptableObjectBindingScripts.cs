// Scripts that make scriptable objects through each of ScriptableObject's ways and mark them dirty.
using System;
using ZanthEngine;

namespace ZanthTests
{
    public static class ScriptableObjectChecks
    {
        public static ScriptableObject ByName(string className) { return ScriptableObject.CreateInstance(className); }
        public static Settings ByGenericType() { return ScriptableObject.CreateInstance<Settings>(); }
        public static ScriptableObject ByType(bool withType) { return ScriptableObject.CreateInstance(withType ? typeof(GlobalSettings) : null); }
        public static GlobalSettings WithNew() { return new GlobalSettings(); }

        // "ok", or the exception's type and message.
        public static string SetDirty(ScriptableObject target)
        {
            try
            {
                target.SetDirty();
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }
    }
}
