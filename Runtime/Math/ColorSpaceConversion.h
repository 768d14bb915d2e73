#pragma once
// The sRGB-style curve pair between gamma and linear colour values, one channel at a time, in
// single precision. Both keep growing past 1 (x^2.2 and x^(1/2.2)) instead of clamping, so that an
// intensity above one stays brighter than one.

struct ColorRGBA;

float GammaToLinearSpace(float value);
float LinearToGammaSpace(float value);
// r, g and b through GammaToLinearSpace, alpha kept; in and out may be the same.
void GammaToLinearColor(const ColorRGBA& in, ColorRGBA& out);
