#include "driver/diagnostics.h"

#include "screens/error_report.h"

namespace ry {
namespace {

std::string line(std::string_view text) {
    return std::string(kProgramName) + ": " + std::string(text) + "\n";
}

}  // namespace

std::string oneLine(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) c = '?';
    }
    return result;
}

std::string_view hintText(Hint hint) {
    switch (hint) {
        case Hint::None:
            return "";
        case Hint::CreateCounterFile:
            return "make the counter file with printf '1\\r\\n0\\r\\n' > RY-QUOTE.CFG (two "
                   "numbers, each on a line ended by CR LF), then count the quotes with ry-fg20 /Q";
        case Hint::CountQuotes:
            return "count the quotes with ry-fg20 /Q after every edit of RY-QUOTE.LIB (its lines "
                   "end in CR LF)";
        case Hint::DirectoryNotWritable:
            return "the directory must be writable by this user: each file is replaced by a new "
                   "one written beside it";
        case Hint::BoardWritableByOthers:
            return "root runs a board only in a directory no other user can write: run as its "
                   "owner, or take the others' write permission away (chmod go-w on it)";
        case Hint::LibraryChanged:
            return "another program wrote the file while the run read it; run again when it "
                   "has finished";
    }
    return "";
}

std::string failureMessage(const RunError& error) {
    std::string text;
    auto add = [&text](std::string_view part) {
        if (part.empty()) return;
        if (!text.empty()) text += ": ";
        text += oneLine(part);
    };
    std::string file = error.file();
    if (!error.target().empty()) {
        file += file.empty() ? error.target() : " -> " + error.target();
    }
    add(file);
    add(error.action());
    add(error.cause().empty() ? errorName(error.code()) : std::string_view(error.cause()));
    std::string message = line(text + " (error " + std::to_string(error.code()) + ")");
    if (error.hint() != Hint::None) message += line("hint: " + std::string(hintText(error.hint())));
    return message;
}

std::string warningMessage(const Warning& warning) {
    std::string text = "warning: ";
    if (!warning.file.empty()) text += oneLine(warning.file) + ": ";
    return line(text + oneLine(warning.text));
}

}  // namespace ry
