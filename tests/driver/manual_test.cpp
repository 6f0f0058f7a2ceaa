// The manual page against the program: every message and hint that
// DIAGNOSTICS quotes is one the program prints, and every kind of line the
// program writes to standard error is quoted there.
//
// The program's side is the table below, one row for each kind of message:
// a board run in memory that prints it, or a failure with its hint worded
// as the program words it. A new message is a row here and an entry in
// docs/ry-fg20.1; a new hint is found without a row and fails until it has
// one.
//
// The manual's side: the tag of each .TP or .TQ entry of DIAGNOSTICS (the
// quoted text of its .B or .BR line). In a tag, "..." and an italic
// placeholder (\fIDIR\fP) stand for any text; everything else must be the
// program's own words, from the start of the line's text (after
// "ry-fg20: " and "warning: ", or after the file's name) to the end of the
// line or of a part of it.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/diagnostics.h"
#include "driver/options.h"
#include "support/program_fixture.h"

#if !defined(RY_MANUAL_PAGE) || !defined(RY_README)
#error "RY_MANUAL_PAGE and RY_README (docs/ry-fg20.1, README.md) are set by the build"
#endif

namespace ry {
namespace {

// ---------------------------------------------------------------------------
// The program's messages

const std::string kQuotes = "A1\r\n^\r\nB1\r\n^\r\nC1\r\n^\r\n";

// A board in memory and the command line whose run prints the message.
struct BoardKind {
    std::string name;
    std::string library;
    std::string counter;  // "" for no counter file
    std::vector<std::string> arguments;
};

const BoardKind kBoardKinds[] = {
    {"no counter file", kQuotes, "", {"/N"}},
    {"no library", "", "1\r\n3\r\n", {"/N"}},
    {"an empty counter file", kQuotes, " ", {"/N"}},
    {"a counter file of one number", kQuotes, "1\r\n", {"/N"}},
    {"a counter beyond the library", kQuotes, "5\r\n5\r\n", {"/N"}},
    {"a last quote without its ^", "A1\r\n^\r\nB1\r\n", "2\r\n2\r\n", {"/N"}},
    {"a line too long", std::string(40000, 'x') + "\r\n^\r\n", "1\r\n1\r\n", {"/N"}},
    {"a number too large", kQuotes, "1e99\r\n3\r\n", {"/N"}},
    {"a counter file with LF ends", kQuotes, "2\n3\n", {"/N"}},
    {"a counter file with LF ends, counted", kQuotes, "2\n3\n", {"/Q"}},
    {"a counter file with a TAB", kQuotes, "2\t3\r\n", {"/N"}},
    {"a count of 0", kQuotes, "1\r\n0\r\n", {"/N"}},
    {"text that holds no switch", kQuotes, "1\r\n3\r\n", {"N"}},
    {"UTF-16",
     std::string("\xFF\xFE"
                 "A\0\r\0\n\0^\0\r\0\n\0",
                 14),
     "1\r\n1\r\n",
     {"/Q"}},
    {"a byte-order mark",
     "\xEF\xBB\xBF"
     "A\r\n^\r\n",
     "1\r\n1\r\n",
     {"/Q"}},
    {"LF ends and no separator", "A\nB\n", "1\r\n1\r\n", {"/Q"}},
    {"some LF ends", "A\r\n^\r\nB\n^\n", "1\r\n2\r\n", {"/Q"}},
    {"no separator", "A\r\nB\r\n", "1\r\n1\r\n", {"/Q"}},
    {"UTF-8", "caf\xC3\xA9\r\n^\r\n", "1\r\n1\r\n", {"/Q"}},
    {"text after the last separator", "A\r\n^\r\nB\r\nC\r\n", "1\r\n1\r\n", {"/Q"}},
    {"separator lookalikes", "A\r\n^ \r\n ^\r\n^\r\n", "1\r\n1\r\n", {"/Q"}},
    {"lines too wide to centre",
     std::string(90, 'w') + "\r\n" + std::string(80, 'w') + "\r\n^\r\n",
     "1\r\n1\r\n",
     {"/Q"}},
    {"an unknown option", kQuotes, "1\r\n3\r\n", {"-x"}},
};

// A failure the file layer finds, with its hint, as the program words it
// for a board in /srv/bbs/quotes.
struct HintKind {
    Hint hint;
    RunError error;
};

RunError withHint(RunError error, Hint hint) {
    return error.withHint(hint);
}

const RunError kOpen(53, "RY-QUOTE.LIB", "cannot open", "No such file or directory");
const RunError kReplace(75, "QUOTE.ASC", "cannot open for writing", "Permission denied");
const RunError kLinked =
    RunError(75, "QUOTE.ANS", "cannot write a temporary file in /srv/door/display",
             "Permission denied")
        .withTarget("/srv/door/display/QUOTE.ANS");

const HintKind kHintKinds[] = {
    {Hint::NoSuchFile, kOpen},
    {Hint::MissingCounterFile, RunError(53, "RY-QUOTE.CFG", "cannot open", "No such file")},
    {Hint::CreateCounterFile, RunError(62, "RY-QUOTE.CFG", "holds no number")},
    {Hint::MissingLibrary, kOpen},
    {Hint::CountQuotes,
     RunError(62, "RY-QUOTE.LIB", "ends inside quote 2, before the ^ line that closes it")},
    {Hint::DirectoryNotWritable,
     RunError(75, "QUOTE.ASC", "cannot write a temporary file in /srv/bbs/quotes",
              "Permission denied")},
    {Hint::DirectoryNotWritable, kLinked},
    {Hint::LibraryChanged, RunError(57, "RY-QUOTE.LIB", "cannot read", "Input/output error")},
    {Hint::BoardWritableByOthers,
     RunError(75, "/srv/bbs/quotes", "is no board for a run as root", "every user can write it")},
    {Hint::ForeignRecord,
     RunError(75, ".ry-fg20-commit", "is no commit record of this program", "it is a link")},
    {Hint::ReadOnlyFileSystem,
     RunError(70, "QUOTE.ANS", "cannot open for writing", "Read-only file system")
         .withTarget("/srv/door/display/QUOTE.ANS")},
    {Hint::FileOfAnotherUser, kReplace},
    {Hint::FileOfAnotherUser, kLinked},
    {Hint::LinkOutOfRootsHands,
     RunError(75, "QUOTE.ANS", "cannot follow the link as root into /srv/door", "user 1001 owns it")
         .withTarget("/srv/door/QUOTE.ANS")},
};

// What the system refused, in the file layer's words, with no hint.
const RunError kFileLayerFailures[] = {
    RunError(57, "RY-QUOTE.LIB", "cannot read", "Input/output error"),
    RunError(57, "RY-QUOTE.CFG", "cannot close", "Input/output error"),
    RunError(61, "QUOTE.ASC", "cannot write", "No space left on device"),
    RunError(57, "QUOTE.ASC", "cannot write to the disk", "Input/output error"),
    RunError(75, "QUOTE.ANS", "cannot replace", "it is a directory"),
    RunError(75, "RY-QUOTE.CFG", "cannot open", "it is a directory"),
    RunError(68, "", "cannot lock the board directory", "Resource temporarily unavailable"),
    RunError(75, "/srv/bbs/quotes", "cannot act as the owner of the board directory",
             "user 1001 is not in /etc/passwd"),
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct Printed {
    std::string kind;
    std::string line;
};

std::vector<Printed> programLines() {
    std::vector<Printed> printed;
    for (const BoardKind& k : kBoardKinds) {
        test::ProgramRun p;
        p.fs.workingDirectory = "/srv/bbs/quotes";
        if (!k.library.empty()) p.fs.files["RY-QUOTE.LIB"] = k.library;
        if (!k.counter.empty()) p.fs.files["RY-QUOTE.CFG"] = k.counter;
        p.run(k.arguments);
        EXPECT_NE("", p.err.bytes) << k.name << " prints nothing";
        for (const std::string& line : linesOf(p.err.bytes)) printed.push_back({k.name, line});
    }
    const AdviceSetting setting{Shell::Posix, "/srv/bbs/quotes", [](const std::string&) {
                                    return WriteAccess{"bbs", "door", "art", false};
                                }};
    for (const HintKind& k : kHintKinds) {
        const std::string kind = "hint " + std::to_string(static_cast<int>(k.hint));
        for (const std::string& line :
             linesOf(failureMessage(withHint(k.error, k.hint), setting))) {
            printed.push_back({kind, line});
        }
    }
    for (const RunError& error : kFileLayerFailures) {
        printed.push_back({"a failure of the file layer", linesOf(failureMessage(error)).at(0)});
    }
    const Warning lost{"standard output", "cannot write: No space left on device"};
    printed.push_back({"lost output", linesOf(warningMessage(lost)).at(0)});
    return printed;
}

// ---------------------------------------------------------------------------
// The manual's quotes

std::string textOf(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The quoted strings of a .B or .BR line; for .BR the ones in roman type
// between them (", ") are punctuation, not quotes.
std::vector<std::string> quotedIn(const std::string& line) {
    std::vector<std::string> quotes;
    const bool alternating = line.starts_with(".BR ");
    std::size_t at = line.find('"');
    for (int i = 0; at != std::string::npos; ++i) {
        const std::size_t end = line.find('"', at + 1);
        if (end == std::string::npos) break;
        if (!alternating || i % 2 == 0) quotes.push_back(line.substr(at + 1, end - at - 1));
        at = line.find('"', end + 1);
    }
    return quotes;
}

// The tags of the entries of DIAGNOSTICS.
std::vector<std::string> manualQuotes(const std::string& page) {
    std::vector<std::string> quotes;
    std::istringstream in(page);
    bool inDiagnostics = false, tagNext = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(".SH ")) inDiagnostics = line == ".SH DIAGNOSTICS";
        if (!inDiagnostics) continue;
        if (tagNext && (line.starts_with(".B ") || line.starts_with(".BR "))) {
            for (const std::string& quote : quotedIn(line)) quotes.push_back(quote);
        }
        tagNext = line == ".TP" || line == ".TQ";
    }
    return quotes;
}

// A tag as a pattern: the roff escapes as the characters they print, any
// text where it has "..." or an italic placeholder.
std::regex patternOf(const std::string& quote) {
    const std::pair<const char*, const char*> escapes[] = {{"\\-", "-"},    {"\\(aq", "'"},
                                                           {"\\(dq", "\""}, {"\\e", "\\"},
                                                           {"\\(lq", "\""}, {"\\(rq", "\""}};
    std::string pattern = "^";
    for (std::size_t at = 0; at < quote.size();) {
        if (quote.compare(at, 3, "\\fI") == 0) {
            const std::size_t end = quote.find("\\fP", at);
            at = end == std::string::npos ? quote.size() : end + 3;
            pattern += ".+?";
            continue;
        }
        if (quote.compare(at, 4, " ...") == 0 || quote.compare(at, 3, "...") == 0) {
            pattern += ".*";
            at += quote[at] == ' ' ? 4 : 3;
            continue;
        }
        bool escaped = false;
        for (const auto& [roff, text] : escapes) {
            if (quote.compare(at, std::strlen(roff), roff) != 0) continue;
            pattern += std::string("\\") + text;
            at += std::strlen(roff);
            escaped = true;
            break;
        }
        if (escaped) continue;
        const char c = quote[at++];
        if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ') {
            pattern += c;
        } else {
            pattern += std::string("\\") + c;
        }
    }
    // The quote ends where the line or a part of it does.
    return std::regex(pattern + "($|: | \\(error )");
}

// The texts of a line that a tag may quote: after the program's name (and
// "warning: "), and after the file's name as well.
std::vector<std::string> quotableTexts(const std::string& line) {
    std::vector<std::string> texts{line};
    std::string text = line;
    for (const std::string prefix : {"ry-fg20: ", "warning: "}) {
        if (text.starts_with(prefix)) text = text.substr(prefix.size());
        texts.push_back(text);
    }
    const std::size_t colon = text.find(": ");
    if (colon != std::string::npos) texts.push_back(text.substr(colon + 2));
    return texts;
}

bool quotes(const std::regex& pattern, const std::string& line) {
    for (const std::string& text : quotableTexts(line)) {
        if (std::regex_search(text, pattern)) return true;
    }
    return false;
}

TEST(Manual, QuotesEveryMessageTheProgramPrintsAndNoOther) {
    const std::vector<std::string> tags = manualQuotes(textOf(RY_MANUAL_PAGE));
    ASSERT_GT(tags.size(), 20u) << "DIAGNOSTICS not found in " << RY_MANUAL_PAGE;
    std::vector<std::regex> patterns;
    for (const std::string& tag : tags) patterns.push_back(patternOf(tag));
    const std::vector<Printed> printed = programLines();

    for (std::size_t i = 0; i < tags.size(); ++i) {
        bool found = false;
        for (const Printed& p : printed) found = found || quotes(patterns[i], p.line);
        EXPECT_TRUE(found) << "the manual quotes what the program does not print: " << tags[i];
    }
    for (const Printed& p : printed) {
        bool found = false;
        for (const std::regex& pattern : patterns) found = found || quotes(pattern, p.line);
        EXPECT_TRUE(found) << "the manual does not quote " << p.kind << ": " << p.line;
    }
}

// Every hint the program words has a row above: a new one fails here until
// it has, and then until the manual quotes it.
TEST(Manual, EveryHintHasAKindOfMessage) {
    std::set<int> listed;
    for (const HintKind& k : kHintKinds) listed.insert(static_cast<int>(k.hint));
    for (int h = static_cast<int>(Hint::None) + 1;
         !hintText(RunError(75, "QUOTE.ASC", "x").withHint(static_cast<Hint>(h))).empty(); ++h) {
        EXPECT_TRUE(listed.count(h) == 1) << "hint " << h << " is in no row of kHintKinds";
    }
}

// The crontab line of the manual's EXAMPLES is the README's, letter for letter.
TEST(Manual, TheCronLineIsTheReadmes) {
    std::istringstream page(textOf(RY_MANUAL_PAGE));
    std::string cron;
    for (std::string line; std::getline(page, line);) {
        if (line.starts_with("5 0 * * *")) cron = line;
    }
    ASSERT_NE("", cron) << "no crontab line in " << RY_MANUAL_PAGE;
    for (auto at = cron.find("\\-"); at != std::string::npos; at = cron.find("\\-")) {
        cron.erase(at, 1);
    }
    EXPECT_NE(std::string::npos, textOf(RY_README).find("\n" + cron + "\n")) << cron;
    EXPECT_TRUE(cron.find(" /usr/bin/ry-fg20 ") != std::string::npos) << "a full path: " << cron;
}

}  // namespace
}  // namespace ry
