#pragma once
// The one error type of the program. Any operation that fails throws a
// RunError carrying the program's numeric error code, and as much as the
// failing layer knows of the failure: the file concerned, what was being
// done to it and the operating system's own words for the cause. A layer
// that catches it on the way adds what it knows (the file, the action, a
// hint) or undoes its own work and throws it on, or settles a failure its
// work expects (a number too large while a warning is worked out); the top
// of the program alone reports one: the console shows the error report with
// the code, and standard error gets one line with the rest. The codes are
// those an operator sees on the report.

#include <string>
#include <utility>

namespace ry {

namespace code {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kDeviceFault = 25;
inline constexpr int kInternalError = 51;
inline constexpr int kBadFileNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kTooManyFiles = 67;
/// Another run kept the board for longer than a run waits for it.
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace code

/// A known cause with advice for the operator, set where the failure is
/// found and worded where the message is written.
enum class Hint {
    None,
    NoSuchFile,             // an input is not in the directory the run looked in
    MissingCounterFile,     // no counter file where the run looked
    CreateCounterFile,      // the counter file holds fewer numbers than are read
    MissingLibrary,         // no quote library where the run looked
    CountQuotes,            // the library holds fewer quotes than the counter says
    DirectoryNotWritable,   // no temporary file can be made beside a target
    LibraryChanged,         // the library was rewritten while the run read it
    BoardWritableByOthers,  // a run as root in a directory other users can write
    ForeignRecord,          // the commit record's place holds what no run of the board wrote
    ReadOnlyFileSystem,     // the file system of the target refuses any writing
    FileOfAnotherUser,      // a file to replace belongs to a user the run may not write for
    LinkOutOfRootsHands,    // a root run's link leads through a directory another user can change
};

class RunError {
public:
    explicit RunError(int code) : code_(code) {}
    /// `file`: the name as found in the board ("QUOTE.ANS"); `action`: what
    /// failed, worded to follow the file ("cannot open"); `cause`: the
    /// operating system's words, empty when the program found the fault.
    RunError(int code, std::string file, std::string action, std::string cause = {})
        : code_(code),
          file_(std::move(file)),
          action_(std::move(action)),
          cause_(std::move(cause)) {}

    int code() const { return code_; }
    const std::string& file() const { return file_; }
    /// The path actually worked on when it is not the board's name (the
    /// file a symbolic link leads to); empty otherwise.
    const std::string& target() const { return target_; }
    const std::string& action() const { return action_; }
    const std::string& cause() const { return cause_; }
    Hint hint() const { return hint_; }

    RunError& withTarget(std::string target) {
        target_ = std::move(target);
        return *this;
    }
    RunError& withHint(Hint hint) {
        hint_ = hint;
        return *this;
    }
    /// Names the file when the layer that threw did not know it.
    RunError& withFile(std::string file) {
        if (file_.empty()) file_ = std::move(file);
        return *this;
    }
    RunError& withAction(std::string action) {
        if (action_.empty()) action_ = std::move(action);
        return *this;
    }

private:
    int code_;
    std::string file_;
    std::string target_;
    std::string action_;
    std::string cause_;
    Hint hint_ = Hint::None;
};

}  // namespace ry
