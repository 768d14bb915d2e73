// Behaviours that the message, method-call and invoke tests send to and schedule on.
using System;
using System.Collections;
using ZanthEngine;

namespace ZanthTests
{
    public class Receiver : MonoBehaviour
    {
        void TakeInt(int value) { Journal.Record("TakeInt " + value); }
        void TakeFloat(float value) { Journal.Record("TakeFloat " + value.ToString("R")); }
        void TakeDouble(double value) { Journal.Record("TakeDouble " + value.ToString("R")); }
        void TakeObject(object value) { Journal.Record("TakeObject " + value); }
        void TakeString(string value) { Journal.Record("TakeString " + value); }
        void TakeNothing() { Journal.Record("Receiver.TakeNothing"); }
        void TakeTwo(int first, int second) { Journal.Record("TakeTwo"); }
        void TakeLong(long value) { Journal.Record("TakeLong " + value); }
        void TakeCount(Count value) { Journal.Record("TakeCount " + value.value); }
        void TakeReceiver(Receiver value) { Journal.Record("TakeReceiver " + value.GetType().Name); }
        void Throw() { throw new InvalidOperationException("Throw refused"); }
        void DestroyMe()
        {
            Journal.Record("Receiver.DestroyMe");
            Journal.Signal("DestroyMe");
        }
    }

    public struct Count
    {
        public int value;
    }

    public class SecondReceiver : MonoBehaviour
    {
        void TakeNothing() { Journal.Record("SecondReceiver.TakeNothing"); }
        void Throw() { Journal.Record("SecondReceiver.Throw"); }
        void DestroyMe() { Journal.Record("SecondReceiver.DestroyMe"); }
    }

    public class MessageListener : MonoBehaviour
    {
        void Update() {}
        void OnCollisionEnter(Collision collision) { Journal.Record("OnCollisionEnter " + (collision == null ? "null" : "collision")); }
        void OnPreRender() { Journal.Record("OnPreRender"); }
        void OnLevelWasLoaded(int level) { Journal.Record("OnLevelWasLoaded " + level); }
        void OnApplicationPause(bool paused) { Journal.Record("OnApplicationPause " + paused); }
        void OnJointBreak(float force) { Journal.Record("OnJointBreak " + force.ToString("R")); }
        void OnApplicationFocus() { Journal.Record("OnApplicationFocus"); }
    }

    // Two receivers of the 2D collision message, one declared without its argument.
    public class Collision2DListener : MonoBehaviour
    {
        void OnCollisionEnter2D(Collision2D collision)
        {
            Journal.Record("OnCollisionEnter2D " + (collision == null ? "null" : collision.GetHashCode().ToString()));
        }
    }

    public class BareCollision2DListener : MonoBehaviour
    {
        void OnCollisionEnter2D() { Journal.Record("bare OnCollisionEnter2D"); }
    }

    public class CoroutineListener : MonoBehaviour
    {
        IEnumerator OnApplicationPause(bool paused)
        {
            Journal.Record("paused " + paused);
            yield return null;
            Journal.Record("resumed " + paused);
        }
    }

    public class StayAndAnimator : MonoBehaviour
    {
        void OnCollisionStay(Collision collision) {}
        void OnCollisionStay2D(Collision2D collision) {}
        void OnAnimatorMove() {}
    }

    public class Invoker : MonoBehaviour
    {
        void Ping() { Journal.Record("Ping"); }
        void PingWithValue(int value) { Journal.Record("PingWithValue"); }

        void Report(Exception e) { Journal.Record(e.GetType().Name + ": " + e.Message); }

        public void ScheduleOnce(float time) { Invoke("Ping", time); }
        public void ScheduleRepeating(float rate)
        {
            try
            {
                InvokeRepeating("Ping", 0.0f, rate);
                Journal.Record("scheduled");
            }
            catch (Exception e)
            {
                Report(e);
            }
        }
        public void ScheduleWithValue() { Invoke("PingWithValue", 0.0f); }
        public void CancelPing() { CancelInvoke("Ping"); }
        public void CancelAll() { CancelInvoke(); }
        public void AskInvoking() { Journal.Record("IsInvoking " + IsInvoking("Ping") + " " + IsInvoking()); }
        public void NullNames()
        {
            try { Invoke(null, 0.0f); } catch (Exception e) { Report(e); }
            try { InvokeRepeating(null, 0.0f, 1.0f); } catch (Exception e) { Report(e); }
            try { CancelInvoke(null); } catch (Exception e) { Report(e); }
            try { IsInvoking(null); } catch (Exception e) { Report(e); }
        }
        public void Layout()
        {
            Journal.Record("layout " + useGUILayout);
            useGUILayout = false;
            Journal.Record("layout " + useGUILayout);
        }
        public static void CallOnDestroyed(Invoker invoker)
        {
            try { invoker.Invoke("Ping", 0.0f); } catch (Exception e) { Journal.Record(e.GetType().Name + ": '" + e.Message + "'"); }
            try { invoker.IsInvoking("Ping"); } catch (Exception e) { Journal.Record(e.GetType().Name + ": '" + e.Message + "'"); }
        }
    }
}
