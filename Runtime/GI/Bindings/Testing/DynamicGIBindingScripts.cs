// Scripts that steer DynamicGI and answer in text; the native test arranges the GI settings and the
// runtime manager and checks the engine's side.
using System;
using System.Globalization;
using ZanthEngine;

namespace ZanthTests
{
    public static class DynamicGICalls
    {
        static string Text(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

        // Each value set in turn, with what the property reads back after it.
        public static string SetIndirectScales()
        {
            float[] values = { 7.5f, -1.0f, 5.0f, 0.0f, 2.5f };
            string answer = "";
            foreach (float v in values)
            {
                DynamicGI.indirectScale = v;
                answer += Text(DynamicGI.indirectScale) + ";";
            }
            return answer;
        }

        public static string SetUpdateThreshold(float value)
        {
            DynamicGI.updateThreshold = value;
            return Text(DynamicGI.updateThreshold);
        }

        public static string ToggleSynchronousMode()
        {
            DynamicGI.synchronousMode = true;
            bool on = DynamicGI.synchronousMode;
            DynamicGI.synchronousMode = false;
            return on + "," + DynamicGI.synchronousMode;
        }

        public static void UpdateEnvironment() { DynamicGI.UpdateEnvironment(); }

        // Null renderers: the emissive colour is dropped, the material refresh raises.
        public static string NullRenderers()
        {
            Color red = new Color();
            red.r = 1.0f;
            red.a = 1.0f;
            DynamicGI.SetEmissive(null, red);
            try
            {
                DynamicGI.UpdateMaterials((Renderer)null);
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
            return "nothing raised";
        }

        // Null terrains, whole and by rectangle.
        public static string NullTerrains()
        {
            string text = "";
            for (int form = 0; form < 2; ++form)
            {
                try
                {
                    if (form == 0)
                        DynamicGI.UpdateMaterials((Terrain)null);
                    else
                        DynamicGI.UpdateMaterials(null, 0, 0, 4, 4);
                    text += "nothing raised;";
                }
                catch (Exception e)
                {
                    text += e.GetType().Name + ":" + e.Message + ";";
                }
            }
            return text;
        }
    }
}
