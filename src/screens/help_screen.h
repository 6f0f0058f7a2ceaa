#pragma once
// The usage text of "/?".

namespace ry {

class Console;

/// Eleven rows in the colour start-up left (7 on 0), from the top left of
/// the cleared screen.
void showHelpScreen(Console& console);

}  // namespace ry
