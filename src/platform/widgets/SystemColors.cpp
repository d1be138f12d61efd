#include "platform/widgets/SystemColors.h"

#include <array>

QColor SysColor(int index) {
    static constexpr std::array<QRgb, 31> kDefaults = {
        0xC8C8C8, // COLOR_SCROLLBAR
        0x000000, // COLOR_BACKGROUND
        0x99B4D1, // COLOR_ACTIVECAPTION
        0xBFCDDB, // COLOR_INACTIVECAPTION
        0xF0F0F0, // COLOR_MENU
        0xFFFFFF, // COLOR_WINDOW
        0x646464, // COLOR_WINDOWFRAME
        0x000000, // COLOR_MENUTEXT
        0x000000, // COLOR_WINDOWTEXT
        0x000000, // COLOR_CAPTIONTEXT
        0xB4B4B4, // COLOR_ACTIVEBORDER
        0xF4F7FC, // COLOR_INACTIVEBORDER
        0xABABAB, // COLOR_APPWORKSPACE
        0x3399FF, // COLOR_HIGHLIGHT
        0xFFFFFF, // COLOR_HIGHLIGHTTEXT
        0xF0F0F0, // COLOR_BTNFACE
        0xA0A0A0, // COLOR_BTNSHADOW
        0x6D6D6D, // COLOR_GRAYTEXT
        0x000000, // COLOR_BTNTEXT
        0x434E54, // COLOR_INACTIVECAPTIONTEXT
        0xFFFFFF, // COLOR_BTNHIGHLIGHT
        0x696969, // COLOR_3DDKSHADOW
        0xE3E3E3, // COLOR_3DLIGHT
        0x000000, // COLOR_INFOTEXT
        0xFFFFE1, // COLOR_INFOBK
        0x000000, // 25 (unused)
        0x0066CC, // COLOR_HOTLIGHT
        0xB9D1EA, // COLOR_GRADIENTACTIVECAPTION
        0xD7E4F2, // COLOR_GRADIENTINACTIVECAPTION
        0x3399FF, // COLOR_MENUHILIGHT
        0xF0F0F0, // COLOR_MENUBAR
    };
    if (index < 0 || index >= static_cast<int>(kDefaults.size())) return QColor(Qt::black);
    return QColor::fromRgb(kDefaults[static_cast<size_t>(index)]);
}
