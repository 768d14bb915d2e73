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
