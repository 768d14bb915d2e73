using System;
using System.Reflection;
using ZanthEngine;

namespace ZanthTests
{
    // What the terrain binding tests run through the scripting runtime; each check answers a text.
    public static class TerrainDataChecks
    {
        static readonly string[] s_LimitNames = {
            "Internal_GetMaximumResolution", "Internal_GetMinimumDetailResolutionPerPatch",
            "Internal_GetMaximumDetailResolutionPerPatch", "Internal_GetMaximumDetailPatchCount",
            "Internal_GetMinimumAlphamapResolution", "Internal_GetMaximumAlphamapResolution",
            "Internal_GetMinimumBaseMapResolution", "Internal_GetMaximumBaseMapResolution" };

        // The private limit getters, called as the managed class calls them.
        public static string Limits()
        {
            string text = "";
            foreach (string name in s_LimitNames)
            {
                MethodInfo method = typeof(TerrainData).GetMethod(name, BindingFlags.NonPublic | BindingFlags.Static);
                text += (text.Length > 0 ? " " : "") + (method == null ? "missing" : method.Invoke(null, null).ToString());
            }
            return text;
        }

        public static TerrainData Create()
        {
            return new TerrainData();
        }

        static string Has(TerrainData data, GameObject user)
        {
            return data.HasUser(user) ? "1" : "0";
        }

        // Adding twice keeps one entry, a null user is id 0 like a wrapper whose game object is gone,
        // and removing a non-user changes nothing.
        public static string Users(TerrainData data, GameObject first, GameObject second, GameObject gone)
        {
            string text = Has(data, first);
            data.AddUser(second);
            data.AddUser(first);
            data.AddUser(first);
            text += " " + Has(data, first) + Has(data, second) + Has(data, null);
            data.RemoveUser(first);
            text += " " + Has(data, first) + Has(data, second);
            data.RemoveUser(first);
            data.AddUser(null);
            text += " " + Has(data, null) + Has(data, gone);
            data.RemoveUser(gone);
            text += " " + Has(data, null);
            data.AddUser(first);
            return text;
        }

        static string Vector(Vector3 v)
        {
            return "(" + v.x.ToString("R") + ", " + v.y.ToString("R") + ", " + v.z.ToString("R") + ")";
        }

        // A new asset's grid, then a size and a resolution set by script.
        public static string Grid(TerrainData data)
        {
            Bounds bounds = data.bounds;
            string text = data.heightmapWidth + "x" + data.heightmapHeight + " " + data.heightmapResolution + " " +
                Vector(data.heightmapScale) + " " + Vector(data.size) + " " + data.thickness.ToString("R") + " " +
                Vector(bounds.center) + " " + Vector(bounds.extents);
            Vector3 size;
            size.x = 1000;
            size.y = 600;
            size.z = 1000;
            data.size = size;
            text += " | " + Vector(data.heightmapScale) + " " + Vector(data.size);
            data.heightmapResolution = 513;
            text += " | " + data.heightmapWidth + " " + Vector(data.size);
            return text;
        }

        public static string AdjustedSizes(TerrainData data)
        {
            string text = "";
            foreach (int requested in new int[] { -5, 50, 51, 512, 560, 561, 34832, 34833, 100000, int.MaxValue })
                text += (text.Length > 0 ? " " : "") + data.GetAdjustedSize(requested);
            return text + " " + data.heightmapWidth;
        }

        // The same thickness twice, then NaN: only changes reach the heightmap.
        public static string Thickness(TerrainData data)
        {
            data.thickness = 1;
            data.thickness = 2.5f;
            string text = data.thickness.ToString("R");
            data.thickness = float.NaN;
            return text + " " + data.thickness.ToString("R");
        }

        // A binding on an asset whose native object is gone.
        public static string UseDestroyed(TerrainData data)
        {
            try
            {
                data.AddUser(null);
                return "no exception";
            }
            catch (NullReferenceException exception)
            {
                return "NullReferenceException '" + exception.Message + "'";
            }
        }
    }
}
