#pragma once
// The six fixed frames around a published quote: on the screen, in the plain
// bulletin and in the ANSI bulletin, a header above the quote and a footer
// below it. A frame is the list of its written lines, CP437 bytes without
// their line ends; whoever writes a frame prints each line with a line end.

#include <span>
#include <string>

namespace ry::frames {

using Frame = std::span<const std::string>;

Frame screenHeader();
Frame screenFooter();
Frame plainHeader();
Frame plainFooter();
Frame ansiHeader();
Frame ansiFooter();

}  // namespace ry::frames
