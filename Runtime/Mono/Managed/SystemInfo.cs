// Facts about the machine and the graphics device, asked anew on every read; the members are the
// bound ones of area 1.
namespace ZanthEngine
{
    public sealed partial class SystemInfo
    {
        SystemInfo() {}
    }
}
