#pragma once
// The chart of "/S": the fifteen text colours, each label in its colour.

#include "console/console.h"

namespace ry {

void showColourChart(Console& console);

}  // namespace ry
