// The markers of the web server's error page: its title, and the paragraph whose text is the
// message. They are matched exactly, letter case included.
#pragma once

#include <string_view>

inline constexpr std::string_view kServerErrorTitle = "<TITLE>OKV.Net</TITLE>";
inline constexpr std::string_view kServerMessageOpen =
    "<p align=center><strong><font face=Arial color=#990000 size=6>";
inline constexpr std::string_view kServerMessageClose = "</font></strong></p>";
