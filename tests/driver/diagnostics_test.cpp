// The lines standard error gets, from what a failure or a warning carries,
// and the Unix options of the command line.

#include "driver/diagnostics.h"

#include <gtest/gtest.h>

#include "driver/options.h"

namespace ry {
namespace {

TEST(FailureMessage, NamesWhatIsKnownAndTheCode) {
    const struct {
        RunError error;
        std::string text;
    } cases[] = {
        {RunError(75, "QUOTE.ANS", "cannot write a temporary file in /srv/bbs/display",
                  "Permission denied"),
         "ry-fg20: QUOTE.ANS: cannot write a temporary file in /srv/bbs/display: Permission "
         "denied (error 75)\n"},
        {RunError(53, "RY-QUOTE.CFG", "cannot open", "No such file or directory")
             .withHint(Hint::CreateCounterFile),
         "ry-fg20: RY-QUOTE.CFG: cannot open: No such file or directory (error 53)\n"
         "ry-fg20: hint: make the counter file with printf '1\\r\\n0\\r\\n' > RY-QUOTE.CFG "
         "(two numbers, each on a line ended by CR LF), then count the quotes with ry-fg20 /Q\n"},
        // The code's name stands in for a cause the system did not give.
        {RunError(62, "RY-QUOTE.CFG", "holds no number"),
         "ry-fg20: RY-QUOTE.CFG: holds no number: Input past end of file (error 62)\n"},
        {RunError(62), "ry-fg20: Input past end of file (error 62)\n"},
        {RunError(200), "ry-fg20: Unprintable error (error 200)\n"},
        {RunError(61, "", "cannot write", "No space left on device"),
         "ry-fg20: cannot write: No space left on device (error 61)\n"},
        // The file a link leads to follows the board's name.
        {RunError(70, "QUOTE.ASC", "cannot write", "Read-only file system")
             .withTarget("/mnt/ro/plain.txt"),
         "ry-fg20: QUOTE.ASC -> /mnt/ro/plain.txt: cannot write: Read-only file system (error "
         "70)\n"},
        // A name is one line whatever it holds; UTF-8 passes.
        {RunError(53, "QUOTE\n.ASC", "cannot open\r", "Gr\xc3\xbc\xc3\x9f\x1b[2J"),
         "ry-fg20: QUOTE?.ASC: cannot open?: Gr\xc3\xbc\xc3\x9f?[2J (error 53)\n"},
        {RunError(62, "RY-QUOTE.LIB", "ends inside quote 2").withHint(Hint::CountQuotes),
         "ry-fg20: RY-QUOTE.LIB: ends inside quote 2: Input past end of file (error 62)\n"
         "ry-fg20: hint: count the quotes with ry-fg20 /Q after every edit of RY-QUOTE.LIB (its "
         "lines end in CR LF)\n"},
    };
    for (const auto& k : cases) EXPECT_EQ(k.text, failureMessage(k.error));
}

TEST(FailureMessage, EveryHintIsOneLineOfAdvice) {
    EXPECT_EQ("", hintText(Hint::None));
    for (Hint hint : {Hint::CreateCounterFile, Hint::CountQuotes, Hint::DirectoryNotWritable,
                      Hint::LibraryChanged, Hint::BoardWritableByOthers}) {
        const std::string text(hintText(hint));
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(std::string::npos, text.find('\n')) << text;
        const std::string message = failureMessage(RunError(75).withHint(hint));
        EXPECT_TRUE(message.ends_with("\nry-fg20: hint: " + text + "\n")) << message;
    }
}

TEST(WarningMessage, NamesTheFile) {
    EXPECT_EQ("ry-fg20: warning: RY-QUOTE.LIB: a line of LF\n",
              warningMessage({"RY-QUOTE.LIB", "a line of LF"}));
    EXPECT_EQ("ry-fg20: warning: text?with a break\n", warningMessage({"", "text\nwith a break"}));
}

TEST(Options, AMinusSignMakesAnOptionAndTheFirstDecides) {
    using Kind = Option::Kind;
    const struct {
        std::vector<std::string> arguments;
        std::optional<Kind> kind;
        std::string argument;
    } cases[] = {
        {{}, std::nullopt, ""},
        {{"/N", "/Q", "x-y", "/?"}, std::nullopt, ""},
        {{" -h"}, std::nullopt, ""},  // a blank first: DOS text
        {{"--help"}, Kind::Help, "--help"},
        {{"-h"}, Kind::Help, "-h"},
        {{"-?"}, Kind::Help, "-?"},
        {{"--version"}, Kind::Version, "--version"},
        {{"-V"}, Kind::Version, "-V"},
        {{"/N", "--help"}, Kind::Help, "--help"},
        {{"--help", "-x"}, Kind::Help, "--help"},
        {{"-x", "--help"}, Kind::Unknown, "-x"},
        {{"-N"}, Kind::Unknown, "-N"},
        {{"-H"}, Kind::Unknown, "-H"},
        {{"-v"}, Kind::Unknown, "-v"},
        {{"--HELP"}, Kind::Unknown, "--HELP"},
        {{"-hV"}, Kind::Unknown, "-hV"},
        {{"-"}, Kind::Unknown, "-"},
        {{"--"}, Kind::Unknown, "--"},
    };
    for (const auto& k : cases) {
        const auto option = findOption(k.arguments);
        ASSERT_EQ(k.kind.has_value(), option.has_value()) << testing::PrintToString(k.arguments);
        if (!option) continue;
        EXPECT_EQ(*k.kind, option->kind) << testing::PrintToString(k.arguments);
        EXPECT_EQ(k.argument, option->argument);
    }
}

TEST(Options, UsageTellsSwitchesFilesStatusAndManual) {
    const std::string usage(usageText());
    for (const char* item : {"/N",        "/Tx",       "/S",   "/H",           "/R",
                             "/C",        "/Q",        "/?",   "--help",       "-h",
                             "-?",        "--version", "-V",   "RY-QUOTE.LIB", "RY-QUOTE.CFG",
                             "QUOTE.ASC", "QUOTE.ANS", "  0 ", "  64 ",        "man ry-fg20"}) {
        EXPECT_NE(std::string::npos, usage.find(item)) << item;
    }
    std::size_t start = 0;
    while (start < usage.size()) {
        const std::size_t end = usage.find('\n', start);
        ASSERT_NE(std::string::npos, end) << "the text ends with a line end";
        EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
        start = end + 1;
    }
    for (char c : usage) EXPECT_TRUE(c == '\n' || (c >= 32 && c < 127)) << int(c);
    // The version itself is the build's (checked end to end).
    const std::string version = versionText();
    EXPECT_TRUE(version.starts_with("ry-fg20 ") && version.ends_with("\n")) << version;
    EXPECT_EQ(version.size() - 1, version.find_first_not_of("0123456789.", 8)) << version;
    EXPECT_EQ(
        "ry-fg20: unknown option '-x?'\nry-fg20: hint: ry-fg20 --help lists the switches "
        "and options\n",
        unknownOptionText("-x\x1b"));
}

}  // namespace
}  // namespace ry
