// Scripts that drive the LODGroup bindings and answer in text; the native tests make the groups
// and read the engine's side and the log.
using System;
using System.Collections.Generic;
using System.Globalization;
using ZanthEngine;

namespace ZanthTests
{
    public static class LODGroupCalls
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        public static string Describe(LODGroup group)
        {
            List<string> levels = new List<string>();
            foreach (LOD lod in group.GetLODs())
            {
                string renderers = lod.renderers == null ? "none" : lod.renderers.Length.ToString();
                foreach (Renderer r in lod.renderers)
                    renderers += (object)r == null ? "n" : "r";
                levels.Add(F(lod.screenRelativeTransitionHeight) + "/" + F(lod.fadeTransitionWidth) + "/" + renderers);
            }
            Vector3 point = group.localReferencePoint;
            return group.lodCount + " [" + string.Join(" ", levels.ToArray()) + "] at " + F(point.x) + "," + F(point.y) + "," +
                   F(point.z) + " size " + F(group.size);
        }

        static float[] Floats(string text)
        {
            if (text == "")
                return new float[0];
            string[] parts = text.Split(',');
            float[] values = new float[parts.Length];
            for (int i = 0; i < parts.Length; ++i)
                values[i] = float.Parse(parts[i], CultureInfo.InvariantCulture);
            return values;
        }

        // Levels of the given heights and widths ("null" gives a null array); each has a renderer
        // array of one null entry, but the first, whose array is null.
        public static string SetLODs(LODGroup group, string heightText, string widthText)
        {
            float[] heights = heightText == "null" ? null : Floats(heightText);
            float[] widths = heightText == "null" ? null : Floats(widthText);
            LOD[] lods = heights == null ? null : new LOD[heights.Length];
            for (int i = 0; lods != null && i < lods.Length; ++i)
            {
                lods[i].screenRelativeTransitionHeight = heights[i];
                lods[i].fadeTransitionWidth = widths[i];
                lods[i].renderers = i == 0 ? null : new Renderer[] { null };
            }
            try
            {
                group.SetLODs(lods);
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        public static string SetDuration(float seconds)
        {
            try
            {
                LODGroup.crossFadeAnimationDuration = seconds;
                return "ok " + F(LODGroup.crossFadeAnimationDuration);
            }
            catch (ArgumentException e)
            {
                return "ArgumentException:" + e.Message + " " + F(LODGroup.crossFadeAnimationDuration);
            }
        }

        public static string Flags(LODGroup group)
        {
            group.fadeMode = (LODFadeMode)7;
            group.animateCrossFading = true;
            group.size = 3;
            string answer = (int)group.fadeMode + " " + group.animateCrossFading + " " + F(group.size);
            group.enabled = false;
            answer += " " + group.enabled;
            group.enabled = true;
            return answer + " " + group.enabled;
        }
    }
}
