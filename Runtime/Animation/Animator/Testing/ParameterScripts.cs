// Reads the engine-filled fields of a listed controller parameter.
using System.Reflection;
using ZanthEngine;

namespace ZanthTests
{
    public static class ParameterReader
    {
        static object Field(AnimatorControllerParameter parameter, string name)
        {
            return typeof(AnimatorControllerParameter).GetField(name, BindingFlags.Instance | BindingFlags.NonPublic).GetValue(parameter);
        }
        public static string Describe(AnimatorControllerParameter parameter)
        {
            return Field(parameter, "m_Name") + " " + Field(parameter, "m_Type") + " " + Field(parameter, "m_DefaultFloat") + " " +
                   Field(parameter, "m_DefaultInt") + " " + Field(parameter, "m_DefaultBool");
        }
        // The same record through the public members a game reads.
        public static string DescribePublic(AnimatorControllerParameter parameter)
        {
            return parameter.name + " " + parameter.type + " " + parameter.defaultFloat + " " + parameter.defaultInt + " " +
                   parameter.defaultBool + " " + parameter.nameHash;
        }
        public static string DescribeAll(AnimatorControllerParameter[] parameters)
        {
            string text = parameters.Length + ":";
            foreach (AnimatorControllerParameter parameter in parameters)
                text += " [" + Describe(parameter) + "]";
            return text;
        }
    }
}
