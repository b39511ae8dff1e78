// Small helpers on tile directory words and doubles that the warp and the
// recognizer's callers share. Pixel reads go through the kit's
// TPicturePixelIsBlack (coordinates truncated, pixels outside answer 0).
#pragma once

#include <cstdint>

// A tile row word with its four bytes reversed: pixel 0 of the tile becomes
// bit 31, so a row reads as one big-endian bit string.
inline std::uint32_t TileWordSwap(std::uint32_t word) { return __builtin_bswap32(word); }

// The smallest integer not below x, for a non-negative x.
int CeilToInt(double x);

// 1 when the directory word is an all-white tile (colour 0) or an all-black
// tile (colour 1), the undo mark and the top four bits ignored. Any other
// colour sets kit error 18, reported as "ERROR: Color value out of range",
// and answers 0.
int TileIsUniform(std::uint32_t word, int colour);
