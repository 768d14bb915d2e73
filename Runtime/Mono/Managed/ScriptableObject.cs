// Assets that scripts define: a ScriptableObject is a script object without a game object. Made
// with CreateInstance; one made with new warns and still gets its native object (the bound members
// come from the binding manifest of area 1).
using System;

namespace ZanthEngine
{
    public partial class ScriptableObject : Object
    {
        public ScriptableObject()
        {
            Internal_CreateScriptableObject(this);
        }

        // Nothing to record in a player; a destroyed object still raises.
        public void SetDirty()
        {
            INTERNAL_CALL_SetDirty(this);
        }

        public static T CreateInstance<T>() where T : ScriptableObject
        {
            return (T)CreateInstanceFromType(typeof(T));
        }

        public static ScriptableObject CreateInstance(Type type)
        {
            return CreateInstanceFromType(type);
        }
    }
}
