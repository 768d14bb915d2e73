// Scripts that drive Rendering.GraphicsSettings and answer in text; the native test arranges the
// manager and the shaders and checks the engine's side.
using System.Reflection;
using ZanthEngine;
using ZanthEngine.Rendering;

namespace ZanthTests
{
    public static class GraphicsSettingsBindingChecks
    {
        public static string SetAndReadMode(int type, int mode)
        {
            GraphicsSettings.SetShaderMode(type, mode);
            return GraphicsSettings.GetShaderMode(type).ToString();
        }

        public static string ReadMode(int type)
        {
            return GraphicsSettings.GetShaderMode(type).ToString();
        }

        public static void SetShader(int type, Shader shader)
        {
            GraphicsSettings.SetCustomShader(type, shader);
        }

        // "null", or whether the answer is the very wrapper given.
        public static string ReadShader(int type, Shader expected)
        {
            Shader shader = GraphicsSettings.GetCustomShader(type);
            if ((object)shader == null)
                return "null";
            return (object)shader == (object)expected ? "same" : "other";
        }

        // The internal getter, as the engine's own managed code calls it.
        static object TheManager()
        {
            MethodInfo getter = typeof(GraphicsSettings).GetMethod("GetGraphicsSettings", BindingFlags.NonPublic | BindingFlags.Static);
            return getter.Invoke(null, null);
        }

        // "null", else whether two calls answer the same managed object.
        public static string TheManagerTwice()
        {
            object first = TheManager();
            object second = TheManager();
            if ((object)first == null)
                return (object)second == null ? "null" : "second only";
            return (object)first == (object)second ? "same" : "different";
        }
    }
}
