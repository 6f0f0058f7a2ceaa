#pragma once
// The commands the operator is advised to run to put a board file right,
// worded for the shell of the system the program runs on. Each names the
// file as the board spells it, and each is safe to run twice: a file that
// is already right comes out as it went in.

#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"

namespace ry {

/// Writes the counter file `name` anew with `values` (their write forms),
/// each on a line ended by CR LF.
std::string counterFileCommand(Shell shell, std::string_view name,
                               const std::vector<std::string>& values);

/// Ends every line of `name` with CR LF, however it ended before.
std::string lineEndCommand(Shell shell, std::string_view name);

/// Converts the text of `name` from `encoding` ("UTF-8", "UTF-16",
/// "UTF-16LE") to CP437, characters that CP437 lacks as their nearest
/// likeness.
std::string cp437Command(Shell shell, std::string_view name, std::string_view encoding);

/// Removes a UTF-8 byte-order mark from the start of `name`.
std::string byteOrderMarkCommand(Shell shell, std::string_view name);

}  // namespace ry
