#pragma once
// How the file layers of both systems word a failure: the operations whose
// failures they tell apart, the program's error code where the system's
// cause says no more, the error built from what the system said, and the
// causes the program finds itself. Free of any system call (an OS-free file
// of platform/): each system's file layer maps its own error numbers and
// calls these, so that a failure reads the same on every system.

#include <chrono>
#include <string>
#include <string_view>

#include "base/run_error.h"

namespace ry {

/// What a file layer was doing when the system failed it.
enum class FileOperation { OpenInput, OpenOutput, Read, CloseInput, Write, Sync, Rename, Remove };

/// Whether a failure of `op` is one of writing an output (a full disk is
/// then the disk's fault, not the reading's).
bool writesOutput(FileOperation op);
/// The code of a failure of `op` whose cause the program does not know.
int unknownCauseCode(FileOperation op);

/// What the system said of a failure, in the program's terms.
struct SystemCause {
    int code = 0;                // the program's error code for it
    std::string words;           // the system's own words
    bool noSuchFile = false;     // the name is not there
    bool readOnlyFiles = false;  // the file system refuses any writing
};

/// The error for the system's failure of `op`. `file` is the name as found
/// in the board, `target` the path worked on where that is another (the file
/// a link leads to), `hint` the advice the caller knows of: a missing input
/// named directly, or a read-only file system, advise as such otherwise.
RunError systemError(FileOperation op, const SystemCause& cause, const std::string& file,
                     const std::string& action, const std::string& target, Hint hint);

/// A system's message `text` for its error `number` as a cause: on one line
/// of plain ASCII, without the closing full stop; where the system has no
/// words, "system error " and the number.
std::string plainCause(std::string_view text, unsigned long number);

/// The causes the program finds itself, worded alike for inputs and outputs.
inline constexpr const char* kIsDirectory = "it is a directory";
inline constexpr const char* kNotRegular = "it is not a regular file";
inline constexpr const char* kReadOnly = "it is read-only";
/// Outputs that are no regular files: only a regular file is replaced.
inline constexpr const char* kIsDevice = "it is a device, not a regular file";
inline constexpr const char* kIsPipe = "it is a pipe, not a regular file";
inline constexpr const char* kIsSocket = "it is a socket, not a regular file";
inline constexpr const char* kBecameLink = "it became a link while the run worked";

/// What failed when no temporary can be written in `shownDirectory`.
std::string temporaryAction(const std::string& shownDirectory);
/// An output `found` (whose file is `target`) that the program will not
/// replace, for `cause`.
RunError replaceRefused(const std::string& found, const std::string& target,
                        const std::string& cause);
/// An output `found` that is the input `input` under another name: written,
/// it would destroy what the run reads.
RunError outputIsInput(const std::string& found, const std::string& target,
                       const std::string& input);
/// A write that the system took without writing anything.
RunError nothingWritten(const std::string& file, const std::string& action);
/// Another run keeps the board, locked at `place`, after the run waited `wait`.
RunError boardHeld(const std::string& place, const std::string& action,
                   std::chrono::milliseconds wait);

}  // namespace ry
