// Builds the order of a client dataset's rows for an index or a field ordering: a stable
// permutation over the stored rows, sorted by typed keys read straight from the columns.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dataset/DataPacket.h"

struct TOrderKey {
    const TColumn* Column = nullptr;
    bool Descending = false;
    bool CaseInsensitive = false; // text: Windows-1252 letters compared without their case
};

// Positions -> physical rows, by the keys in turn. Integers, floats and dates compare as numbers,
// text byte by byte (letter case significant unless the key says otherwise). Nulls come first
// in ascending order and last in descending order; rows with equal keys keep the order they
// were loaded in.
std::vector<uint32_t> BuildRowOrder(uint32_t rowCount, const std::vector<TOrderKey>& keys);
