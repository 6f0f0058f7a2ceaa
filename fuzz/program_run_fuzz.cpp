// Whole runs of the program on the in-memory file system, with any library,
// any counter file and any command line, and any one file operation made to
// fail: the run ends with status 0 or an error code (1 - 255), nothing
// escapes it, a failed run changes no file and leaves no temporary behind,
// and a successful one changes none but the bulletins and the counter.
//
// Input: a byte of settings (bits 0 - 3: the library, the counter file and
// old bulletins QUOTE.ASC and QUOTE.ANS exist; 4: the console is a terminal;
// 5: reads hand out whole files, else pieces of 1 - 64 bytes), three bytes
// choosing a failing file operation (none when the first is 0x80 or above),
// at which call and with which code, and a byte for the time of day; then
// the command line (blanks between the arguments), the counter file and the
// library, separated by two bytes 0x1F.

#include <cstdint>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "support/program_fixture.h"

namespace {

using ry::fuzz::fail;
using ry::test::FileOp;

constexpr std::string_view kSeparator = "\x1f\x1f";

std::vector<std::string> argumentsOf(std::string_view line) {
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        if (end > start) arguments.emplace_back(line.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

std::string describe(const std::map<std::string, std::string>& files) {
    std::string text;
    for (const auto& [name, content] : files)
        text += "\n    " + name + " " + ry::fuzz::shown(content, 80);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ry::fuzz::Input input(data, size);
    const std::uint8_t setup = input.byte();
    const std::uint8_t faultOp = input.byte();
    const std::uint8_t faultAt = input.byte();
    const std::uint8_t faultCode = input.byte();
    const std::uint8_t clock = input.byte();
    const std::string_view commandLine = input.field(kSeparator);
    const std::string_view counter = input.field(kSeparator);
    const std::string_view library = input.rest();

    ry::test::ProgramRun run;
    if (setup & 1) run.fs.files["RY-QUOTE.LIB"] = std::string(library);
    if (setup & 2) run.fs.files["RY-QUOTE.CFG"] = std::string(counter);
    if (setup & 4) run.fs.files["QUOTE.ASC"] = "old plain bulletin\r\n";
    if (setup & 8) run.fs.files["QUOTE.ANS"] = "old ANSI bulletin\r\n";
    run.terminal = (setup & 16) != 0;
    run.fs.readPiece = setup & 32 ? 1 << 20 : 1 + faultAt % 64;
    // Faults at any operation, with the codes the file layer raises.
    static const int kCodes[] = {53, 57, 61, 70, 75, 76, 25, 71, 72, 67, 7};
    if (faultOp < 8 * 16) {
        run.fs.failAt(static_cast<FileOp>(faultOp % 8), 1 + faultAt % 8,
                      kCodes[faultCode % std::size(kCodes)]);
    }
    run.clock = clock * 337.5f;

    const std::vector<std::string> arguments = argumentsOf(commandLine);
    const std::map<std::string, std::string> before = run.fs.files;
    int status = -1;
    try {
        status = run.run(arguments);
    } catch (const std::exception& e) {
        fail(std::string("an exception escaped the run: ") + e.what());
    } catch (...) {
        fail("an exception escaped the run");
    }

    const std::string context = "command line " + ry::fuzz::shown(commandLine) + ", status " +
                                std::to_string(status) + ", files before:" + describe(before) +
                                "\n  after:" + describe(run.fs.files);
    if (status < 0 || status > 255) fail("exit status out of range; " + context);
    if (run.fs.pendingOutputs() != 0) fail("temporary outputs left; " + context);
    if (status != 0) {
        if (run.fs.files != before) fail("a failed run changed files; " + context);
        return 0;
    }
    static const std::set<std::string> kWritten = {"QUOTE.ASC", "QUOTE.ANS", "RY-QUOTE.CFG"};
    for (const auto& [name, content] : run.fs.files) {
        const auto old = before.find(name);
        if (old != before.end() && old->second == content) continue;
        if (!kWritten.contains(name)) fail(name + " changed in a successful run; " + context);
    }
    for (const auto& [name, content] : before) {
        if (!run.fs.files.contains(name)) fail(name + " vanished in a successful run; " + context);
    }
    return 0;
}
