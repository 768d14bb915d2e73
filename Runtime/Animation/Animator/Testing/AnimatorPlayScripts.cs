// Scripts of the Animator's parameter, state request, speed, culling and recorder binding tests:
// each call answers with text, a raised exception as its type and message.
using System;
using ZanthEngine;

namespace ZanthTests
{
    public static class AnimatorPlayCalls
    {
        // One parameter call named by its method, by name or by id, with an optional value; the
        // answer is the getter's value, or "-" for a setter.
        public static string Parameter(Animator animator, string call, string name, int id, bool byName, float value)
        {
            return ScriptText.Guard(() =>
            {
                switch (call)
                {
                    case "GetFloat": return (byName ? animator.GetFloat(name) : animator.GetFloat(id)).ToString();
                    case "GetInteger": return (byName ? animator.GetInteger(name) : animator.GetInteger(id)).ToString();
                    case "GetBool": return (byName ? animator.GetBool(name) : animator.GetBool(id)).ToString();
                    case "IsParameterControlledByCurve":
                        return (byName ? animator.IsParameterControlledByCurve(name) : animator.IsParameterControlledByCurve(id)).ToString();
                    case "SetFloat": if (byName) animator.SetFloat(name, value); else animator.SetFloat(id, value); return "-";
                    case "SetInteger": if (byName) animator.SetInteger(name, (int)value); else animator.SetInteger(id, (int)value); return "-";
                    case "SetBool": if (byName) animator.SetBool(name, value != 0); else animator.SetBool(id, value != 0); return "-";
                    case "SetTrigger": if (byName) animator.SetTrigger(name); else animator.SetTrigger(id); return "-";
                    case "ResetTrigger": if (byName) animator.ResetTrigger(name); else animator.ResetTrigger(id); return "-";
                }
                return "unknown call";
            });
        }

        // A float set by name read back by the name's hash, and one set by hash read back by name.
        public static string ByNameAndByHash(Animator animator, string name, float first, float second)
        {
            int hash = Animator.StringToHash(name);
            animator.SetFloat(name, first);
            string text = animator.GetFloat(hash).ToString();
            animator.SetFloat(hash, second);
            return text + " " + animator.GetFloat(name);
        }

        // The name with a NUL and more after it: the hash of a name beyond ASCII stops at the NUL, that
        // of an ASCII name does not.
        public static string WithTrailingNul(Animator animator, string name)
        {
            return animator.GetFloat(name + "\u0000tail").ToString();
        }

        // The damped set from the given current value, by name and by hash; the two values it leaves.
        public static string Damped(Animator animator, string name, float current, float target, float dampTime, float deltaTime)
        {
            animator.SetFloat(name, current);
            animator.SetFloat(name, target, dampTime, deltaTime);
            string text = animator.GetFloat(name).ToString();
            animator.SetFloat(name, current);
            animator.SetFloat(Animator.StringToHash(name), target, dampTime, deltaTime);
            return text + " " + animator.GetFloat(name);
        }

        public static string ResolveHash(Animator animator, int hash)
        {
            return ScriptText.Guard(() => { string name = animator.ResolveHash(hash); return name == null ? "null" : "[" + name + "]"; });
        }

        // One state request by the managed argument order.
        public static string Request(Animator animator, string how, int state, int layer, float time, float duration)
        {
            return ScriptText.Guard(() =>
            {
                switch (how)
                {
                    case "Play": animator.Play(state, layer, time); break;
                    case "PlayInFixedTime": animator.PlayInFixedTime(state, layer, time); break;
                    case "CrossFade": animator.CrossFade(state, duration, layer, time); break;
                    case "CrossFadeInFixedTime": animator.CrossFadeInFixedTime(state, duration, layer, time); break;
                    default: return "unknown request";
                }
                return "-";
            });
        }

        // A state request by name, with the arguments left to their defaults.
        public static string RequestByName(Animator animator, string how, string name, float duration)
        {
            return ScriptText.Guard(() =>
            {
                switch (how)
                {
                    case "Play": animator.Play(name); break;
                    case "Play on layer 0": animator.Play(name, 0); break;
                    case "Play at": animator.Play(name, -1, 0.5f); break;
                    case "CrossFade": animator.CrossFade(name, duration); break;
                    case "PlayInFixedTime": animator.PlayInFixedTime(name); break;
                    case "CrossFadeInFixedTime": animator.CrossFadeInFixedTime(name, duration); break;
                    default: return "unknown request";
                }
                return "-";
            });
        }

        public static string HasState(Animator animator, int layer, int state)
        {
            return ScriptText.Guard(() => animator.HasState(layer, state).ToString());
        }

        public static string Speed(Animator animator, float speed)
        {
            return ScriptText.Guard(() => { animator.speed = speed; return animator.speed.ToString(); });
        }

        public static string Culling(Animator animator, int mode)
        {
            return ScriptText.Guard(() => { animator.cullingMode = (AnimatorCullingMode)mode; return ((int)animator.cullingMode).ToString(); });
        }

        // The recorder's state as scripts read it: mode, playback time, start and stop times.
        public static string Recorder(Animator animator)
        {
            return ScriptText.Guard(() => (int)animator.recorderMode + " " + animator.playbackTime + " " + animator.recorderStartTime + " " +
                               animator.recorderStopTime);
        }

        // One recorder command, then the recorder's state.
        public static string Record(Animator animator, string command, float value)
        {
            return ScriptText.Guard(() =>
            {
                switch (command)
                {
                    case "StartRecording": animator.StartRecording((int)value); break;
                    case "StopRecording": animator.StopRecording(); break;
                    case "StartPlayback": animator.StartPlayback(); break;
                    case "StopPlayback": animator.StopPlayback(); break;
                    case "playbackTime": animator.playbackTime = value; break;
                    case "recorderTimes": animator.recorderStartTime = value; animator.recorderStopTime = value; break;
                    default: return "unknown command";
                }
                return Recorder(animator);
            });
        }

        public static string TimeSetters(Animator animator)
        {
            return ScriptText.Guard(() => { animator.recorderStartTime = 1.0f; animator.recorderStopTime = 2.0f; return "-"; });
        }

        // Every row of the parameter, state request, speed, culling and recorder calls on one
        // Animator, one line each: on a null or destroyed one each raises.
        public static string EveryCall(Animator animator)
        {
            Func<string>[] calls = {
                () => { animator.SetFloat("Speed", 1.0f); return "-"; },
                () => { animator.SetFloat(1, 1.0f); return "-"; },
                () => animator.GetFloat("Speed").ToString(),
                () => animator.GetFloat(1).ToString(),
                () => { animator.SetBool("Flag", true); return "-"; },
                () => { animator.SetBool(1, true); return "-"; },
                () => animator.GetBool("Flag").ToString(),
                () => animator.GetBool(1).ToString(),
                () => { animator.SetInteger("Count", 1); return "-"; },
                () => { animator.SetInteger(1, 1); return "-"; },
                () => animator.GetInteger("Count").ToString(),
                () => animator.GetInteger(1).ToString(),
                () => { animator.SetTrigger("Jump"); return "-"; },
                () => { animator.SetTrigger(1); return "-"; },
                () => { animator.ResetTrigger("Jump"); return "-"; },
                () => { animator.ResetTrigger(1); return "-"; },
                () => animator.IsParameterControlledByCurve("Speed").ToString(),
                () => animator.IsParameterControlledByCurve(1).ToString(),
                () => { animator.SetFloat("Speed", 1.0f, 0.1f, 0.1f); return "-"; },
                () => { animator.SetFloat(1, 1.0f, 0.1f, 0.1f); return "-"; },
                () => animator.ResolveHash(1),
                () => animator.speed.ToString(),
                () => { animator.speed = 1.0f; return "-"; },
                () => { animator.CrossFadeInFixedTime(1, 0.1f, 0, 0.0f); return "-"; },
                () => { animator.CrossFade(1, 0.1f, 0, 0.0f); return "-"; },
                () => { animator.PlayInFixedTime(1, 0, 0.0f); return "-"; },
                () => { animator.Play(1, 0, 0.0f); return "-"; },
                () => animator.cullingMode.ToString(),
                () => { animator.cullingMode = AnimatorCullingMode.AlwaysAnimate; return "-"; },
                () => { animator.StartPlayback(); return "-"; },
                () => { animator.StopPlayback(); return "-"; },
                () => animator.playbackTime.ToString(),
                () => { animator.playbackTime = 0.0f; return "-"; },
                () => { animator.StartRecording(0); return "-"; },
                () => { animator.StopRecording(); return "-"; },
                () => animator.recorderStartTime.ToString(),
                () => animator.recorderStopTime.ToString(),
                () => animator.recorderMode.ToString(),
                () => animator.HasState(0, 1).ToString(),
            };
            string text = "";
            foreach (Func<string> call in calls)
                text += (text.Length > 0 ? "\n" : "") + ScriptText.Guard(call);
            return text;
        }
    }
}
