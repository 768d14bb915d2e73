// The project's connected-services settings and their ads record, as scripts read and change them.
// The properties are bound in area 84.
namespace ZanthEngine.Connect
{
    public sealed partial class ZanthConnectSettings
    {
        ZanthConnectSettings() {}
    }

    public sealed partial class ZanthAdsSettings
    {
        ZanthAdsSettings() {}
    }
}
