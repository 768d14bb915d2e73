// The key queries as scripts write them: by KeyCode or by key name, over the bound members of area
// 40 (GetKeyInt, GetKeyString and their Down and Up forms), which check the code or the name.
namespace ZanthEngine
{
    public partial class Input
    {
        public static bool GetKey(KeyCode key) { return GetKeyInt((int)key); }
        public static bool GetKey(string name) { return GetKeyString(name); }
        public static bool GetKeyDown(KeyCode key) { return GetKeyDownInt((int)key); }
        public static bool GetKeyDown(string name) { return GetKeyDownString(name); }
        public static bool GetKeyUp(KeyCode key) { return GetKeyUpInt((int)key); }
        public static bool GetKeyUp(string name) { return GetKeyUpString(name); }
    }
}
