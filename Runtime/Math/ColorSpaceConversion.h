#pragma once
// The sRGB-style curve pair between gamma and linear colour values, one channel at a time, in
// single precision. Both keep growing past 1 (x^2.2 and x^(1/2.2)) instead of clamping, so that an
// intensity above one stays brighter than one.

float GammaToLinearSpace(float value);
float LinearToGammaSpace(float value);
