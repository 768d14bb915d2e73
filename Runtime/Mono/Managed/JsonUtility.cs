// The serialized fields of script objects as JSON text and back (natives in area 21).
namespace ZanthEngine
{
    public sealed partial class JsonUtility
    {
        JsonUtility() {}

        public static string ToJson(object obj)
        {
            return ToJson(obj, false);
        }

        public static T FromJson<T>(string json)
        {
            return (T)FromJson(json, typeof(T));
        }
    }
}
