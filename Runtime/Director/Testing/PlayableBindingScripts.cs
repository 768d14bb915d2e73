// The director tests' calls of the playable bindings as the engine's managed classes make them:
// each builds its handles from a node and a version, calls through reflection (the members are
// not public), and answers with text: results as values, raises as their type and message.
using System;
using System.Reflection;
using ZanthEngine;
using ZanthEngine.Experimental.Director;

namespace ZanthDirectorTests
{
public static class PlayableScripts
{
    const BindingFlags kAll = BindingFlags.Static | BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic;

    public static Playable Handle(IntPtr node, int version)
    {
        object boxed = new Playable();
        typeof(Playable).GetField("node", kAll).SetValue(boxed, node);
        typeof(Playable).GetField("version", kAll).SetValue(boxed, version);
        return (Playable)boxed;
    }

    public static string Describe(Playable handle)
    {
        IntPtr node = (IntPtr)typeof(Playable).GetField("node", kAll).GetValue(handle);
        int version = (int)typeof(Playable).GetField("version", kAll).GetValue(handle);
        return (node == IntPtr.Zero ? "none" : "node") + " " + version;
    }

    static object Invoke(Type type, string method, object[] arguments)
    {
        try
        {
            return type.GetMethod(method, kAll).Invoke(null, arguments);
        }
        catch (TargetInvocationException e)
        {
            throw e.InnerException;
        }
    }

    static string Outcome(Func<object> call)
    {
        try
        {
            object result = call();
            return result == null ? "null" : result.ToString();
        }
        catch (Exception e)
        {
            ArgumentNullException nullArgument = e as ArgumentNullException;
            return e.GetType().Name + ": " + (nullArgument != null ? nullArgument.ParamName : e.Message);
        }
    }

    static object On(string method, Playable handle, params object[] more)
    {
        object[] arguments = new object[more.Length + 1];
        arguments[0] = handle;
        more.CopyTo(arguments, 1);
        return Invoke(typeof(Playable), method, arguments);
    }

    // Every binding that validates its handle, in table order, then IsValidInternal; one line each.
    public static string Validating(IntPtr node, int version)
    {
        Playable h = Handle(node, version);
        Func<object>[] calls =
        {
            () => On("INTERNAL_CALL_CanChangeInputsInternal", h),
            () => On("INTERNAL_CALL_CanSetWeightsInternal", h),
            () => On("INTERNAL_CALL_CanDestroyInternal", h),
            () => On("INTERNAL_CALL_GetPlayStateInternal", h),
            () => { On("INTERNAL_CALL_SetPlayStateInternal", h, 0); return "set"; },
            () => On("INTERNAL_CALL_GetTimeInternal", h),
            () => { On("INTERNAL_CALL_SetTimeInternal", h, 2.5); return "set"; },
            () => On("INTERNAL_CALL_GetDurationInternal", h),
            () => { On("INTERNAL_CALL_SetDurationInternal", h, 4.0); return "set"; },
            () => On("INTERNAL_CALL_GetInputCountInternal", h),
            () => On("INTERNAL_CALL_GetOutputCountInternal", h),
            () => On("INTERNAL_CALL_GetInputWeightInternal", h, 0),
            () => On("INTERNAL_CALL_IsValidInternal", h),
        };
        string[] lines = new string[calls.Length];
        for (int i = 0; i < calls.Length; ++i)
            lines[i] = Outcome(calls[i]);
        return string.Join("\n", lines);
    }

    // The handle on a port: "none 10" for the null handle.
    public static string Port(IntPtr node, int version, int index, bool input)
    {
        return Outcome(() =>
        {
            object[] arguments = { Handle(node, version), index, null };
            Invoke(typeof(Playable), input ? "INTERNAL_CALL_GetInputInternal" : "INTERNAL_CALL_GetOutputInternal", arguments);
            return Describe((Playable)arguments[2]);
        });
    }

    public static string Weight(IntPtr node, int version, int index)
    {
        return Outcome(() => On("INTERNAL_CALL_GetInputWeightInternal", Handle(node, version), index));
    }

    public static string SetWeightByIndex(IntPtr node, int version, int index, float weight)
    {
        return Outcome(() => { On("INTERNAL_CALL_SetInputWeightFromIndexInternal", Handle(node, version), index, weight); return "done"; });
    }

    public static string SetWeightByInput(IntPtr node, int version, IntPtr inputNode, int inputVersion, float weight)
    {
        return Outcome(() => { On("INTERNAL_CALL_SetInputWeightInternal", Handle(node, version), Handle(inputNode, inputVersion), weight); return "done"; });
    }

    public static string Connect(IntPtr sourceNode, int sourceVersion, IntPtr targetNode, int targetVersion)
    {
        return Outcome(() => Invoke(typeof(Playables), "INTERNAL_CALL_ConnectInternal",
                                    new object[] { Handle(sourceNode, sourceVersion), Handle(targetNode, targetVersion), 0, -1 }));
    }

    public static string Disconnect(IntPtr node, int version, int port)
    {
        return Outcome(() => { Invoke(typeof(Playables), "INTERNAL_CALL_DisconnectInternal", new object[] { Handle(node, version), port }); return "done"; });
    }

    public static string Destroy(IntPtr node, int version)
    {
        return Outcome(() => { Invoke(typeof(Playables), "INTERNAL_CALL_InternalDestroy", new object[] { Handle(node, version) }); return "done"; });
    }

    public static string DeleteOnDisconnect(IntPtr node, int version, bool value)
    {
        return Outcome(() => { Invoke(typeof(Playables), "INTERNAL_CALL_SetPlayableDeleteOnDisconnect", new object[] { Handle(node, version), value }); return "done"; });
    }

    // The cast's result as its class and, for a handle value, the handle it holds.
    public static string Cast(Type type, IntPtr node, int version)
    {
        return Outcome(() =>
        {
            object cast = Invoke(typeof(Playables), "CastToInternal", new object[] { type, node, version });
            if (cast == null)
                return null;
            return cast.GetType().Name + (cast is Playable ? " " + Describe((Playable)cast) : "");
        });
    }

    public static string TypeOf(IntPtr node, int version)
    {
        return Outcome(() => Invoke(typeof(Playables), "GetTypeOfInternal", new object[] { node, version }));
    }

    public static string CreateMixer()
    {
        return Outcome(() =>
        {
            object[] arguments = { null };
            Invoke(typeof(GenericMixerPlayable), "InternalCreate", arguments);
            string made = Describe((Playable)arguments[0]);
            Invoke(typeof(Playables), "INTERNAL_CALL_InternalDestroy", new object[] { arguments[0] });
            return made;
        });
    }

    // The created object's class, then what it recorded (SetHandle before the constructor).
    public static string CreateScript(Type type)
    {
        Journal.Take();
        string made = Outcome(() =>
        {
            object created = Invoke(typeof(Playable), "InternalCreate", new object[] { type });
            HandlePlayable kept = created as HandlePlayable;
            if (kept != null)
                Invoke(typeof(Playables), "INTERNAL_CALL_InternalDestroy", new object[] { Handle(kept.m_Node, kept.m_Version) });
            return created == null ? null : created.GetType().Name;
        });
        return made + ";" + Journal.Take();
    }

    public static string Play(DirectorPlayer player, IntPtr node, int version)
    {
        return Outcome(() => { Invoke(typeof(DirectorPlayer), "INTERNAL_CALL_PlayStructInternal", new object[] { player, Handle(node, version) }); return "played"; });
    }

    // The five other player members on the player, one line each.
    public static string PlayerMembers(DirectorPlayer player)
    {
        Func<object>[] calls =
        {
            () => { player.SetTimeUpdateMode(1); return player.GetTimeUpdateMode(); },
            () => { player.SetTime(0.5); return player.GetTime(); },
            () => { player.Stop(); return "stopped"; },
        };
        string[] lines = new string[calls.Length];
        for (int i = 0; i < calls.Length; ++i)
            lines[i] = Outcome(calls[i]);
        return string.Join("\n", lines);
    }

    public static string Allocations()
    {
        return Outcome(() =>
        {
            Invoke(typeof(Playables), "BeginIgnoreAllocationTracker", new object[0]);
            Invoke(typeof(Playables), "EndIgnoreAllocationTracker", new object[0]);
            return "done";
        });
    }
}
}
