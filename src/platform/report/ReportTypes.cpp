/*
 * Resolves a report colour to red, green and blue in one number, either directly or through a
 * table of system colours.
 */
#include "platform/report/ReportTypes.h"

#include <array>

namespace report {
namespace {

// Default Windows colours of the system colour indexes 0..30.
constexpr std::array<std::uint32_t, 31> kSystemColors = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};

} // namespace

std::uint32_t TReportColor::ToRgb() const {
    switch (kind) {
    case Kind::Rgb:
        return value;
    case Kind::System:
        // An index beyond the table, from 31 up, gives black.
        return value < kSystemColors.size() ? kSystemColors[value] : 0x000000;
    case Kind::None:
        break;
    }
    // No colour reads as white; code that must leave the area unpainted tests IsNone first, as
    // PaintPage does.
    return 0xFFFFFF;
}

} // namespace report
