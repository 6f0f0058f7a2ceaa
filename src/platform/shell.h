#pragma once
// Which shell the operator's advice is written for: the commands that put a
// board file right are those of the system the program runs on. A POSIX
// system has printf, sed and iconv; Windows has cmd and PowerShell.

namespace ry {

enum class Shell { Posix, Windows };

#if defined(_WIN32)
inline constexpr Shell kHostShell = Shell::Windows;
#else
inline constexpr Shell kHostShell = Shell::Posix;
#endif

}  // namespace ry
