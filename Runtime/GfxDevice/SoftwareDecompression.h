#pragma once
// Whether a texture upload has to decode a compressed format in software first: the question the
// OpenGL texture upload asks for every texture, answered from the device's capabilities. The
// decoders themselves are the image library's (Runtime/Graphics/Image/TextureDecompression.h).

// True for a compressed format (10-12, 24-36, 41-59) that the device reports as unsupported; false
// for every other format, compressed or not.
bool NeedsSoftwareDecompression(int format);
