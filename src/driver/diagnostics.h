#pragma once
// What standard error gets: one line for each failure, in the form Unix
// tools use, with the file, what was being done and the system's cause,
//
//   ry-fg20: RY-QUOTE.CFG: cannot open: No such file or directory (error 53)
//
// parts that are unknown left out (the code's name stands in for a missing
// cause), and for a known cause a second line of advice, "ry-fg20: hint: ...".
// A warning is one line, "ry-fg20: warning: FILE: TEXT". Every line is
// plain ASCII, file names aside, and ends with LF; a control byte in a name
// shows as "?", so that a message is always one line.

#include <functional>
#include <string>
#include <string_view>

#include "base/run_error.h"
#include "base/warning.h"
#include "platform/shell.h"
#include "platform/system.h"

namespace ry {

inline constexpr std::string_view kProgramName = "ry-fg20";

/// What the advice is worded for: the shell whose commands it gives, the
/// directory the run looked for the board's files in (empty: unknown), and
/// what the system tells of who may write a path (empty: nothing).
struct AdviceSetting {
    Shell shell = kHostShell;
    std::string directory;
    std::function<WriteAccess(const std::string& path)> writeAccess = {};
};

/// The message line of a failure and its hint line, if any.
std::string failureMessage(const RunError& error, const AdviceSetting& setting = {});

/// The line of a warning.
std::string warningMessage(const Warning& warning);

/// The advice for the known cause of `error`; empty for Hint::None.
std::string hintText(const RunError& error, const AdviceSetting& setting = {});

/// `text` with every control byte (below 32, and 127) as "?".
std::string oneLine(std::string_view text);

}  // namespace ry
