#include "Runtime/GI/GITexture.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"

#include <cstring>

namespace
{
// Hidden in every view and never saved.
const uint32_t kGITextureHideFlags = 61;
} // namespace

Texture2D* CreateGITexture(int width, int height, int kind, const char* name)
{
    Texture2D* texture = static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (texture == nullptr)
        return nullptr;
    texture->ResetToDefaults();
    texture->AfterLoad(4);
    texture->SetHideFlags(kGITextureHideFlags);
    if (!texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, 1, 0))
    {
        DestroyObjectNow(texture);
        return nullptr;
    }
    texture->SetName(name);
    const bool lightmapData = kind == 2 || kind == 3;
    texture->SetLightmapFormat(lightmapData ? 2 : 0);
    texture->SetColorSpace(lightmapData ? 0 : 1);
    texture->UnshareImageData();
    if (SharedTextureData* data = texture->GetTexData())
        std::memset(data->GetData(), 0, data->GetDataSize());
    texture->UploadTexture();
    if (kind == 0 || kind == 1 || kind == 2 || kind == 7)
        texture->SetFilterMode(0);
    return texture;
}
