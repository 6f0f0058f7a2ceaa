#pragma once
// The chart of "/S": the fifteen text colours, each label in its colour.

namespace ry {

class Console;

void showColourChart(Console& console);

}  // namespace ry
