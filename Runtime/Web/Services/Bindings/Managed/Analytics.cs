// Analytics for scripts. A handler holds one reference to the player's analytics service (none when
// the project has no analytics manager) until it is disposed; custom event data owns its native
// record and may be sent any number of times. Senders answer the service's result code. The bound
// members come from the binding manifest of area 82.
using System;
using System.Runtime.InteropServices;

namespace ZanthEngine.Analytics
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class CustomEventData : IDisposable
    {
        internal IntPtr m_Ptr;

        public CustomEventData(string name)
        {
            InternalCreate(name);
        }

        ~CustomEventData()
        {
            InternalDestroy();
        }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class ZanthAnalyticsHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        public ZanthAnalyticsHandler()
        {
            InternalCreate();
        }

        ~ZanthAnalyticsHandler()
        {
            InternalDestroy();
        }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public int Transaction(string productId, double amount, string currency, string receiptPurchaseData,
                               string signature, bool usingIAPService)
        {
            return InternalTransaction(productId, amount, currency, receiptPurchaseData, signature, usingIAPService);
        }
    }
}
