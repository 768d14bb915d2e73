#include "Runtime/Graphics/TextureClasses.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/CubemapArray.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/SparseTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/Texture3D.h"

void InstallTextureClassHooks()
{
    Texture::InstallClassHooks();
    Texture2D::InstallClassHooks();
    RenderTexture::InstallClassHooks();
    CubemapArray::InstallClassHooks();
    Cubemap::InstallClassHooks();
    Texture3D::InstallClassHooks();
    Texture2DArray::InstallClassHooks();
    SparseTexture::InstallClassHooks();
}
