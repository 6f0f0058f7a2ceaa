// The lines standard error gets, from what a failure or a warning carries,
// and the Unix options of the command line.

#include "driver/diagnostics.h"

#include <gtest/gtest.h>

#include "driver/options.h"

namespace ry {
namespace {

// The parts come in a fixed order: file, "->" and link target, action, cause, code. A part that is
// empty goes together with its separator, so RunError(61, "", ...) starts straight with the
// action. Control bytes become "?" in the file name, the action and the cause alike, while bytes
// above 127 pass.
TEST(FailureMessage, NamesWhatIsKnownAndTheCode) {
    const struct {
        // The constructor takes the code, the file, the action and the system's cause. Only the
        // code is required, and 200, which has no name of its own, is shown as "Unprintable
        // error".
        RunError error;
        std::string text;
    } cases[] = {
        {RunError(75, "QUOTE.ANS", "cannot write a temporary file in /srv/bbs/display",
                  "Permission denied"),
         "ry-fg20: QUOTE.ANS: cannot write a temporary file in /srv/bbs/display: Permission "
         "denied (error 75)\n"},
        {RunError(62, "ry-quote.cfg", "holds no number").withHint(Hint::CreateCounterFile),
         "ry-fg20: ry-quote.cfg: holds no number: Input past end of file (error 62)\n"
         "ry-fg20: hint: make the counter file anew with printf '1\\r\\n0\\r\\n' > ry-quote.cfg "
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
    // The hints in this table name no directory, so the setting can leave it empty.
    for (const auto& k : cases) EXPECT_EQ(k.text, failureMessage(k.error, {Shell::Posix, ""}));
}

// The advice names the directory the run looked in and the file as the
// board spells it, in the forms of the shell it is given for.
TEST(FailureMessage, HintsNameWhereAndSpeakTheShell) {
    // The directory fills in for a path the error does not give: without a target the read-only
    // hint names /home/op itself, and a relative target is resolved against it.
    // "../art/./quote.ans" thus becomes /home/art once the ".." and "." steps are removed.
    const AdviceSetting posix{Shell::Posix, "/home/op"};
    // The same missing counter file needs another command here: cmd's echo, which ends its lines
    // in CR LF by itself, where the Posix form has printf spell out \r\n.
    const AdviceSetting windows{Shell::Windows, "C:\\BBS"};
    const struct {
        RunError error;
        AdviceSetting setting;
        // The bare advice, without the "ry-fg20: hint: " that failureMessage puts before it.
        std::string hint;
    } cases[] = {
        {RunError(53, "RY-QUOTE.CFG", "cannot open").withHint(Hint::MissingCounterFile), posix,
         "no counter file in /home/op, where ry-fg20 was started: run it in the board's "
         "directory, or make one there with printf '1\\r\\n0\\r\\n' > RY-QUOTE.CFG, then count "
         "the quotes with ry-fg20 /Q"},
        {RunError(53, "RY-QUOTE.CFG", "cannot open").withHint(Hint::MissingCounterFile), windows,
         "no counter file in C:\\BBS, where ry-fg20 was started: run it in the board's "
         "directory, or make one there with cmd /c \">RY-QUOTE.CFG echo 1& >>RY-QUOTE.CFG echo "
         "0\", then "
         "count the quotes with ry-fg20 /Q"},
        {RunError(53, "RY-QUOTE.LIB", "cannot open").withHint(Hint::MissingLibrary), posix,
         "no quote library in /home/op, where ry-fg20 was started: run it in the board's "
         "directory, which holds the library and the counter file"},
        {RunError(62, "ry-quote.lib", "ends inside quote 2").withHint(Hint::CountQuotes), posix,
         "count the quotes with ry-fg20 /Q after every edit of ry-quote.lib (its lines end in "
         "CR LF)"},
        // A service's sandbox: the directory that the link leads into.
        {RunError(70, "QUOTE.ANS", "cannot write a temporary file in /srv/art",
                  "Read-only file system")
             .withTarget("/srv/art/quote.ans")
             .withHint(Hint::ReadOnlyFileSystem),
         posix,
         "/srv/art is on a file system that is read-only to this run; a systemd service that "
         "may write there lists it in its unit: ReadWritePaths=/srv/art"},
        // The command names the file as the board spells it, by an absolute
        // path, and changes a link itself rather than what it leads to.
        {RunError(75, "ry-quote.cfg", "cannot open for writing", "Permission denied")
             .withHint(Hint::FileOfAnotherUser),
         posix,
         "it belongs to another user than the one this run writes as; a root run in a user's "
         "board writes as the board directory's owner: give it to that owner with chown -h "
         "--reference=/home/op /home/op/ry-quote.cfg (as root), and run again"},
        // A link within the board: the file it leads to is the one to give.
        {RunError(75, "QUOTE.ANS", "cannot open for writing", "Permission denied")
             .withTarget("quote.ans")
             .withHint(Hint::FileOfAnotherUser),
         posix,
         "it belongs to another user than the one this run writes as; a root run in a user's "
         "board writes as the board directory's owner: give it to that owner with chown -h "
         "--reference=/home/op /home/op/quote.ans (as root), and run again"},
        // A relative link: the unit line names the directory as systemd
        // needs it, absolute.
        {RunError(70, "QUOTE.ANS", "cannot open for writing", "Read-only file system")
             .withTarget("../art/./quote.ans")
             .withHint(Hint::ReadOnlyFileSystem),
         posix,
         "/home/art is on a file system that is read-only to this run; a systemd service that "
         "may write there lists it in its unit: ReadWritePaths=/home/art"},
        // On Windows a link's directory is named as the system names it.
        {RunError(75, "QUOTE.ANS", "cannot write a temporary file in D:\\ART", "Access is denied")
             .withTarget("D:\\ART\\QUOTE.ANS")
             .withHint(Hint::DirectoryNotWritable),
         windows,
         "D:\\ART must be writable by this user: each file is replaced by a new one written "
         "beside it"},
        {RunError(70, "QUOTE.ANS", "cannot open").withHint(Hint::ReadOnlyFileSystem), posix,
         "/home/op is on a file system that is read-only to this run; a systemd service that "
         "may write there lists it in its unit: ReadWritePaths=/home/op"},
    };
    // The file name in the expected text follows the spelling in the error, "RY-QUOTE.CFG" or
    // "ry-quote.cfg", since a command with the wrong case would miss the file on a case-sensitive
    // file system.
    for (const auto& k : cases) EXPECT_EQ(k.hint, hintText(k.error, k.setting));
}

// A bulletin linked into another account's directory: one hint says which
// directory, which user must write it and the two ways to get there, with
// the names the account files give; none of its commands follows the link.
TEST(FailureMessage, ALinkIntoAnotherAccountsDirectoryIsAdvisedInOneStep) {
    const auto accounts = [](bool mayWrite) {
        return [mayWrite](const std::string& path) {
            // The lookup may be asked only about the directory the link leads to or something in
            // it. A question about the board's own directory would fail here.
            EXPECT_TRUE(path.starts_with("/srv/door/display")) << path;
            // In order: the user the run writes as, the owner of the directory, its group, and
            // whether that user may already write there. The advice below uses them as bbs, door
            // and art.
            return WriteAccess{"bbs", "door", "art", mayWrite};
        };
    };
    // With mayWrite false, the permissions still stand in the way, so the full advice is expected.
    // The cases that share this setting differ only in the hint the error carries.
    const AdviceSetting board{Shell::Posix, "/srv/bbs/quotes", accounts(false)};
    // The two ways change different things: the first opens the linked file and its directory to
    // the group art, the second gives the board /srv/bbs/quotes to door. The recursive chown must
    // name the board and not /srv/door/display.
    const std::string advice =
        "QUOTE.ANS leads into /srv/door/display, where bbs, the user this run writes as, must be "
        "able to write: each run replaces /srv/door/display/QUOTE.ANS by a new file written "
        "beside it. Either let bbs write there through the directory's group (as root: usermod "
        "-a -G art bbs && chgrp art /srv/door/display/QUOTE.ANS && chmod g+w /srv/door/display "
        "/srv/door/display/QUOTE.ANS), or run the board as door, who owns /srv/door/display (as "
        "root: chown -R door: /srv/bbs/quotes, and a root run acts as door; or User=door in the "
        "service's drop-in)";
    const std::string unit = "ReadWritePaths=/srv/door/display";
    // The relative target is resolved against the board: from /srv/bbs/quotes two steps up lead to
    // /srv, and so to /srv/door/display. Every path in the advice is this absolute form, so the
    // commands work from whatever directory they are typed in.
    const auto linked = [](int code, const char* action, Hint hint) {
        return RunError(code, "QUOTE.ANS", action)
            .withTarget("../../door/display/QUOTE.ANS")
            .withHint(hint);
    };
    // A refused file and a refused directory must give the same text, with the unit line added at
    // its end. On a read-only file system the unit line leads, and the advice follows only if the
    // account lookup says that the user may not write. With accounts(true) the unit line is all
    // that is left to do.
    const struct {
        RunError error;
        AdviceSetting setting;
        std::string hint;
    } cases[] = {
        // The file of the other account, or its directory, refused.
        {linked(75, "cannot open for writing", Hint::FileOfAnotherUser), board,
         advice + "; a systemd service also lists the directory in its drop-in: " + unit},
        {linked(75, "cannot write a temporary file", Hint::DirectoryNotWritable), board,
         advice + "; a systemd service also lists the directory in its drop-in: " + unit},
        // A service's sandbox first: the unit line, then what the
        // permissions still refuse.
        {linked(70, "cannot open for writing", Hint::ReadOnlyFileSystem), board,
         "/srv/door/display is on a file system that is read-only to this run; a systemd "
         "service that may write there lists it in its unit: " +
             unit + ". " + advice},
        {linked(70, "cannot open for writing", Hint::ReadOnlyFileSystem),
         {Shell::Posix, "/srv/bbs/quotes", accounts(true)},
         "/srv/door/display is on a file system that is read-only to this run; a systemd "
         "service that may write there lists it in its unit: " +
             unit},
    };
    for (const auto& k : cases) {
        const std::string hint = hintText(k.error, k.setting);
        EXPECT_EQ(k.hint, hint);
        // A reference of "." would take the owner of whatever directory the command happens to be
        // run in.
        EXPECT_EQ(std::string::npos, hint.find("--reference=.")) << hint;
        // A recursive change of owner belongs to the board alone; aimed at the other account's
        // directory it would alter files that have nothing to do with the board.
        EXPECT_EQ(std::string::npos, hint.find("chown -R door: /srv/door")) << hint;
    }
    // Where the system names no account, the ways are told without commands.
    EXPECT_EQ(
        "QUOTE.ANS leads into /srv/door/display, where the user this run writes as must be able "
        "to write: each run replaces /srv/door/display/QUOTE.ANS by a new file written beside it. "
        "Either let the user this run writes as write there through the directory's group, or "
        "run the board as the owner of /srv/door/display; a systemd service also lists the "
        "directory in its drop-in: ReadWritePaths=/srv/door/display",
        hintText(linked(75, "cannot open for writing", Hint::FileOfAnotherUser),
                 {Shell::Posix, "/srv/bbs/quotes"}));
}

TEST(FailureMessage, EveryHintIsOneLineOfAdvice) {
    // An error without a hint gives an empty text, which is how a caller can tell that there is
    // nothing to advise.
    EXPECT_EQ("", hintText(RunError(75)));
    // The list is written by hand, so a new Hint value is covered only once it is added here.
    for (Hint hint :
         {Hint::NoSuchFile, Hint::MissingCounterFile, Hint::CreateCounterFile, Hint::MissingLibrary,
          Hint::CountQuotes, Hint::DirectoryNotWritable, Hint::LibraryChanged,
          Hint::BoardWritableByOthers, Hint::ForeignRecord, Hint::ReadOnlyFileSystem,
          Hint::FileOfAnotherUser, Hint::LinkOutOfRootsHands}) {
        const std::string text(hintText(RunError(75).withHint(hint)));
        EXPECT_FALSE(text.empty());
        // A line end inside the advice would leave its second half on standard error without the
        // "ry-fg20: hint: " prefix.
        EXPECT_EQ(std::string::npos, text.find('\n')) << text;
        const std::string message = failureMessage(RunError(75).withHint(hint));
        // The leading \n in the expected ending shows that the hint begins a line of its own after
        // the error line. Both calls use the default setting, so the two texts can be compared.
        EXPECT_TRUE(message.ends_with("\nry-fg20: hint: " + text + "\n")) << message;
    }
}

TEST(WarningMessage, NamesTheFile) {
    EXPECT_EQ("ry-fg20: warning: RY-QUOTE.LIB: a line of LF\n",
              warningMessage({"RY-QUOTE.LIB", "a line of LF"}));
    // With no file name its separator goes too, and the line break becomes "?", which keeps a
    // warning to one line.
    EXPECT_EQ("ry-fg20: warning: text?with a break\n", warningMessage({"", "text\nwith a break"}));
}

// Only an argument whose first byte is a minus sign counts, so "x-y" and " -h" stay switch text.
// Matching is exact, including case: "-V" is the version, "-v" and the joined "-hV" are unknown.
// The search stops at the first option, known or not, and so "-x" before "--help" wins, and it
// also stops at "--".
TEST(Options, AMinusSignMakesAnOptionAndTheFirstDecides) {
    using Kind = Option::Kind;
    const struct {
        std::vector<std::string> arguments;
        // Empty when no argument is an option, in which case the whole list is left to the
        // switches.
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
        // "--" ends the options: what follows is switch text.
        {{"--"}, std::nullopt, ""},
        {{"--", "-x", "--help"}, std::nullopt, ""},
        {{"/N", "--", "/C"}, std::nullopt, ""},
        {{"-x", "--"}, Kind::Unknown, "-x"},
        {{"---"}, Kind::Unknown, "---"},
    };
    for (const auto& k : cases) {
        const auto option = findOption(k.arguments);
        // ASSERT rather than EXPECT, because the lines below dereference both optionals, which is
        // undefined if one of them is empty.
        ASSERT_EQ(k.kind.has_value(), option.has_value()) << testing::PrintToString(k.arguments);
        if (!option) continue;
        EXPECT_EQ(*k.kind, option->kind) << testing::PrintToString(k.arguments);
        // The argument comes back as it was typed, since the message for an unknown option quotes
        // it.
        EXPECT_EQ(k.argument, option->argument);
    }
}

TEST(Options, TheFirstEndOfOptionsIsDroppedFromTheSwitches) {
    using Arguments = std::vector<std::string>;
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    EXPECT_EQ((Arguments{"/N", "/C"}), switchArguments({"--", "/N", "/C"}));
    // Only the first "--" goes. The second one and "-x" after it are kept as switch text, in their
    // order.
    EXPECT_EQ((Arguments{"/N", "--", "-x"}), switchArguments({"/N", "--", "--", "-x"}));
    EXPECT_EQ((Arguments{"/N"}), switchArguments({"/N"}));
}

TEST(Options, UsageTellsSwitchesFilesStatusAndManual) {
    const std::string usage(usageText());
    // The blanks around 0 and 64 tie the match to an entry standing by itself; a bare "0" could be
    // found inside some other number.
    for (const char* item : {"/N",        "/Tx",       "/S",   "/H",           "/R",
                             "/C",        "/Q",        "/?",   "--help",       "-h",
                             "-?",        "--version", "-V",   "RY-QUOTE.LIB", "RY-QUOTE.CFG",
                             "QUOTE.ASC", "QUOTE.ANS", "  0 ", "  64 ",        "man ry-fg20"}) {
        EXPECT_NE(std::string::npos, usage.find(item)) << item;
    }
    std::size_t start = 0;
    while (start < usage.size()) {
        const std::size_t end = usage.find('\n', start);
        // This must stop the test: with npos, end + 1 wraps round to 0 and the loop would start
        // over for ever.
        ASSERT_NE(std::string::npos, end) << "the text ends with a line end";
        // The length leaves out the line end. A line of 79 keeps the last column of an 80-column
        // terminal free, so that it does not wrap there.
        EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
        // After the last line end, start equals the size of the text and the loop ends.
        start = end + 1;
    }
    // Printable ASCII from 32 to 126 and line feeds only: a tab, a CR or a UTF-8 byte would fail.
    for (char c : usage) EXPECT_TRUE(c == '\n' || (c >= 32 && c < 127)) << int(c);
    // The version itself is the build's (checked end to end).
    const std::string version = versionText();
    EXPECT_TRUE(version.starts_with("ry-fg20 ") && version.ends_with("\n")) << version;
    // "ry-fg20 " takes up bytes 0 to 7, so the search starts at the version. The first byte that
    // is neither a digit nor a dot must be the closing line end: "ry-fg20 1.2\n" would have it at
    // 11, with a size of 12.
    EXPECT_EQ(version.size() - 1, version.find_first_not_of("0123456789.", 8)) << version;
    // The escape byte typed after "-x" is shown as "?", so an argument cannot send a control
    // sequence to the terminal through this message.
    EXPECT_EQ(
        "ry-fg20: unknown option '-x?'\nry-fg20: hint: ry-fg20 --help lists the switches "
        "and options\n",
        unknownOptionText("-x\x1b"));
}

}  // namespace
}  // namespace ry
