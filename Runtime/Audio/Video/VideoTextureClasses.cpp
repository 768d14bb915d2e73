#include "Runtime/Audio/Video/VideoTextureClasses.h"

#include "Runtime/Audio/Video/MovieTexture.h"
#include "Runtime/Audio/Video/WebCamTexture.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace video_texture_classes
{
void RegisterBaseVideoTextureClass(TypeRegistry& registry)
{
    RegisterClass(registry, AbstractAudioClassRegistration(g_TextureClassRecord, "BaseVideoTexture", 237,
                                                           sizeof(BaseVideoTexture), g_BaseVideoTextureClassRecord));
}

void RegisterWebCamTextureClass(TypeRegistry& registry)
{
    RegisterClass(registry, AudioClassRegistration(g_BaseVideoTextureClassRecord, &ObjectFactory<WebCamTexture>,
                                                   "WebCamTexture", 158, sizeof(WebCamTexture), g_WebCamTextureClassRecord));
}

void RegisterMovieTextureClass(TypeRegistry& registry)
{
    RegisterClass(registry, AudioClassRegistration(g_BaseVideoTextureClassRecord, &ObjectFactory<MovieTexture>, "MovieTexture",
                                                   152, sizeof(MovieTexture), g_MovieTextureClassRecord));
}

constexpr AudioClassRow kVideoTextureClassTable[kVideoTextureClassRowCount] = {
    {237, "BaseVideoTexture", &RegisterBaseVideoTextureClass},
    {152, "MovieTexture", &RegisterMovieTextureClass},
    {158, "WebCamTexture", &RegisterWebCamTextureClass},
};
} // namespace video_texture_classes

const AudioClassRow* GetVideoTextureClassTable()
{
    return video_texture_classes::kVideoTextureClassTable;
}
