// Turns exceptions into the texts the native log shows: the message with the exception's class,
// and one line per managed frame, "Class:Method (parameters)", followed by " (at file:line)" when
// the frame's source is known. Native code calls the two internal methods by name.
using System;
using System.Diagnostics;
using System.Reflection;
using System.Text;

namespace ZanthEngine
{
    public static class StackTraceUtility
    {
        internal static void ExtractStringFromExceptionInternal(object exceptionObject, out string message, out string stackTrace)
        {
            Exception exception = exceptionObject as Exception;
            if (exception == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with an object that is no exception");

            StringBuilder trace = new StringBuilder();
            message = Describe(exception);
            for (Exception current = exception; current != null; current = current.InnerException)
            {
                if (current != exception)
                    trace.Append("Rethrow as ").Append(Describe(current)).Append('\n');
                AppendFrames(trace, new StackTrace(current, true));
            }
            stackTrace = trace.ToString();
        }

        // The flag is non-zero when the engine's own frames are to be left out.
        internal static string PostprocessStacktrace(string oldString, int stripEngineInternalInformation)
        {
            if (oldString == null)
                return string.Empty;
            StringBuilder kept = new StringBuilder(oldString.Length);
            foreach (string line in oldString.Split('\n'))
            {
                if (line.Length == 0)
                    continue;
                if (stripEngineInternalInformation != 0 && line.StartsWith("ZanthEngine.StackTraceUtility:"))
                    continue;
                kept.Append(line).Append('\n');
            }
            return kept.ToString();
        }

        // The stack trace of the calling code, without this method's own frame.
        internal static string ExtractStackTrace()
        {
            StringBuilder trace = new StringBuilder();
            AppendFrames(trace, new StackTrace(1, true));
            return trace.ToString();
        }

        // The data folder with a trailing slash; source paths below it are shown relative to it.
        internal static void SetProjectFolder(string folder)
        {
            projectFolder = folder != null ? folder.Replace('\\', '/') : string.Empty;
        }

        static string projectFolder = string.Empty;

        static string RelativeToProject(string file)
        {
            return projectFolder.Length > 0 && file.StartsWith(projectFolder) ? file.Substring(projectFolder.Length) : file;
        }

        static string Describe(Exception exception)
        {
            string name = exception.GetType().Name;
            return string.IsNullOrEmpty(exception.Message) ? name : name + ": " + exception.Message;
        }

        static void AppendFrames(StringBuilder trace, StackTrace stack)
        {
            for (int i = 0; i < stack.FrameCount; ++i)
            {
                StackFrame frame = stack.GetFrame(i);
                MethodBase method = frame.GetMethod();
                if (method == null)
                    continue;
                Type type = method.DeclaringType;
                trace.Append(type != null ? type.FullName : "<unknown>").Append(':').Append(method.Name).Append(" (");
                ParameterInfo[] parameters = method.GetParameters();
                for (int p = 0; p < parameters.Length; ++p)
                {
                    if (p > 0)
                        trace.Append(", ");
                    trace.Append(parameters[p].ParameterType.Name);
                }
                trace.Append(')');
                string file = frame.GetFileName();
                if (!string.IsNullOrEmpty(file))
                    trace.Append(" (at ").Append(RelativeToProject(file.Replace('\\', '/'))).Append(':').Append(frame.GetFileLineNumber()).Append(')');
                trace.Append('\n');
            }
        }
    }
}
