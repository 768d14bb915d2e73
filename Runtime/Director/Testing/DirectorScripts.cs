// The director tests' script playables: classes with some or all of the five callbacks, each
// writing what it was called with into a journal the tests read back, and the static entry points
// through which the tests run the playable handle checks from managed code.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using ZanthEngine.Experimental.Director;

namespace ZanthDirectorTests
{
[StructLayout(LayoutKind.Sequential, Pack = 4)]
public struct FrameData
{
    public int frameId;
    public double time;
    public double lastTime;
    public float timeScale;
}

public static class Journal
{
    static List<string> s_Entries = new List<string>();

    public static void Record(string entry)
    {
        s_Entries.Add(entry);
    }

    public static string Take()
    {
        string text = string.Join(";", s_Entries.ToArray());
        s_Entries.Clear();
        return text;
    }
}

// Keeps the handle it is given, as the engine's playable classes do.
public class HandlePlayable : ScriptPlayable
{
    internal IntPtr m_Node;
    internal int m_Version;

    void SetHandle(int version, IntPtr node)
    {
        m_Version = version;
        m_Node = node;
        Journal.Record("SetHandle " + version);
    }

    public HandlePlayable()
    {
        Journal.Record("constructed " + GetType().Name + " " + m_Version);
    }
}

public class RecordingPlayable : HandlePlayable
{
    public void PrepareFrame(FrameData info)
    {
        Journal.Record("PrepareFrame " + info.frameId);
    }

    public void ProcessFrame(FrameData info, object playerData)
    {
        Journal.Record("ProcessFrame " + info.frameId + " " + (playerData == null ? "null" : playerData.ToString()));
    }

    public void OnDestroy()
    {
        Journal.Record("OnDestroy");
    }
}

public class ThrowingPlayable : HandlePlayable
{
    public void PrepareFrame(FrameData info)
    {
        Journal.Record("Throwing " + info.frameId);
        throw new InvalidOperationException("prepare failed");
    }
}

public class TimedPlayable : HandlePlayable
{
    public void OnSetTime(float time)
    {
        Journal.Record("OnSetTime " + time);
    }
}

public class StatePlayable : HandlePlayable
{
    public void OnSetPlayState(int state)
    {
        Journal.Record("OnSetPlayState " + state);
    }
}

public class DestroyOnlyPlayable : HandlePlayable
{
    void OnDestroy()
    {
        Journal.Record("OnDestroy only");
    }
}

public class SilentPlayable : HandlePlayable
{
}

// Declares fewer parameters than the engine passes to one callback, and more than it passes to another.
public class ArityPlayable : HandlePlayable
{
    public void ProcessFrame(FrameData info)
    {
        Journal.Record("ProcessFrame " + info.frameId);
    }

    public void OnSetTime(float time, int extra)
    {
        Journal.Record("OnSetTime " + time + " " + extra);
    }
}

public class GenericRecordingPlayable<T> : RecordingPlayable
{
}

public struct HandleValue
{
    public IntPtr node;
    public int version;
}

public static class Handles
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void CheckValid(IntPtr node, int version);
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void CheckArgument(IntPtr node, int version, bool allowNull);

    static string Describe(Exception exception)
    {
        ArgumentNullException nullArgument = exception as ArgumentNullException;
        string text = nullArgument != null ? nullArgument.ParamName : exception.Message;
        return exception.GetType().Name + ": " + text;
    }

    public static string Valid(IntPtr node, int version)
    {
        try
        {
            CheckValid(node, version);
            return "ok";
        }
        catch (Exception exception)
        {
            return Describe(exception);
        }
    }

    public static string Argument(IntPtr node, int version, bool allowNull)
    {
        try
        {
            CheckArgument(node, version, allowNull);
            return "ok";
        }
        catch (Exception exception)
        {
            return Describe(exception);
        }
    }

    public static Type GenericOfInt()
    {
        return typeof(GenericRecordingPlayable<int>);
    }

    public static Type GenericOfString()
    {
        return typeof(GenericRecordingPlayable<string>);
    }
}
}
