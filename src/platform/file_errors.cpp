/*
 * Turns failures into RunErrors with the same wording whichever system reported them. A file layer
 * translates its own error into a SystemCause, with plainCause to tidy the message and
 * unknownCauseCode as the fallback code, and systemError adds the link's target and a hint. The
 * remaining functions word refusals and failures that come with no system message.
 */
#include "platform/file_errors.h"

namespace ry {
namespace {

// The path worked on, where it is not the board's name itself.
std::string otherThan(const std::string& target, const std::string& found) {
    return target == found ? std::string() : target;
}

}  // namespace

bool writesOutput(FileOperation op) {
    return op != FileOperation::OpenInput && op != FileOperation::Read &&
           op != FileOperation::CloseInput;
}

// Only the two ways of opening have codes of their own; reading, closing, writing, syncing,
// renaming and removing share the device error.
int unknownCauseCode(FileOperation op) {
    switch (op) {
        case FileOperation::OpenInput:
            return code::kFileNotFound;
        case FileOperation::OpenOutput:
            return code::kTooManyFiles;
        default:
            return code::kDeviceIoError;
    }
}

RunError systemError(FileOperation op, const SystemCause& cause, const std::string& file,
                     const std::string& action, const std::string& target, Hint hint) {
    RunError error(cause.code, file, action, cause.words);
    // An empty target counts as no link, just like one equal to the name.
    const bool throughLink = !target.empty() && target != file;
    if (throughLink) error.withTarget(target);
    // A hint from the caller wins. A file missing behind a link gets no NoSuchFile hint, since the
    // name in the board is there and only its target is not.
    if (hint == Hint::None && op == FileOperation::OpenInput && cause.noSuchFile && !throughLink) {
        hint = Hint::NoSuchFile;
    }
    // A sandbox (a service's read-only view of the system) refuses so too.
    if (hint == Hint::None && cause.readOnlyFiles) hint = Hint::ReadOnlyFileSystem;
    error.withHint(hint);
    return error;
}

// Works byte by byte, so a line break, or each byte of a multi-byte UTF-8 character, becomes one
// space. Trailing spaces and full stops go last: "Access denied." with a line break after it ends
// as "Access denied". A text with nothing left falls back to the number.
std::string plainCause(std::string_view text, unsigned long number) {
    std::string cause;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        cause += byte >= 32 && byte < 127 ? c : ' ';
    }
    while (!cause.empty() && (cause.back() == ' ' || cause.back() == '.')) cause.pop_back();
    return cause.empty() ? "system error " + std::to_string(number) : cause;
}

std::string temporaryAction(const std::string& shownDirectory) {
    return "cannot write a temporary file in " + shownDirectory;
}

RunError replaceRefused(const std::string& found, const std::string& target,
                        const std::string& cause) {
    return RunError(code::kPathFileAccessError, found, "cannot replace", cause)
        .withTarget(otherThan(target, found));
}

RunError outputIsInput(const std::string& found, const std::string& target,
                       const std::string& input) {
    return RunError(code::kPathFileAccessError, found,
                    "cannot be replaced: it is " + input + ", which the run reads")
        .withTarget(otherThan(target, found));
}

RunError nothingWritten(const std::string& file, const std::string& action) {
    return RunError(code::kDiskFull, file, action, "nothing written");
}

RunError boardHeld(const std::string& place, const std::string& action,
                   std::chrono::milliseconds wait) {
    // Rounds up to whole seconds, so a wait of 1500 ms reads as 2 and one of 2000 ms also as 2.
    return RunError(code::kDeviceUnavailable, place, action,
                    "another run still holds it after " +
                        std::to_string((wait.count() + 999) / 1000) + " seconds");
}

}  // namespace ry
