#include "driver/program.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <optional>

#include "base/quote_store.h"
#include "base/random_source.h"
#include "base/run_error.h"
#include "base/warning.h"
#include "bulletin/generation.h"
#include "channels/channels.h"
#include "console/console.h"
#include "driver/diagnostics.h"
#include "driver/options.h"
#include "driver/switches.h"
#include "screens/colour_chart.h"
#include "screens/error_report.h"
#include "screens/help_screen.h"
#include "store/counting.h"

namespace ry {
namespace {

// The switches are tested once each, in this fixed order, whatever their
// order on the command line; the first action found ends the run.
void dispatch(Console& console, Channels& channels, RandomSource& random,
              const std::string& commandString, Environment& environment, Warnings& warnings) {
    RunOptions options;
    if (hasSwitch(commandString, "/N")) options.noDisplay = true;
    if (hasSwitch(commandString, "/T")) {
        if (auto colour = selectTextColour(commandString)) options.textColour = *colour;
    }
    if (hasSwitch(commandString, "/S")) {
        showColourChart(console);
        return;
    }
    if (hasSwitch(commandString, "/H")) options.headerFooter = false;
    if (hasSwitch(commandString, "/R")) {
        random.seedRandom(environment.secondsSinceMidnight());
        options.randomPick = true;
    }
    if (hasSwitch(commandString, "/C")) options.centred = true;
    if (hasSwitch(commandString, "/Q")) {
        channels.lockBoard(kLibraryFile, kOutputFiles, environment.lockWait);
        countQuotes(console, channels, warnings);
        return;
    }
    if (hasSwitch(commandString, "/?")) {
        showHelpScreen(console);
        return;
    }
    channels.lockBoard(kLibraryFile, kOutputFiles, environment.lockWait);
    generateBulletins(console, channels, random, options, warnings);
}

// The warning for console text that standard output lost, if it lost any.
std::string lostOutputWarning(const OutputSink& output) {
    const std::string failure = output.failure();
    return failure.empty() ? "" : warningMessage({"standard output", "cannot write: " + failure});
}

// An option's text goes out as it is; the console is never set up. Text
// that cannot be written fails the option, as it would any tool's.
int runOption(const Option& option, Environment& environment) {
    int status = 0;
    switch (option.kind) {
        case Option::Kind::Help:
            environment.output.write(usageText());
            break;
        case Option::Kind::Version:
            environment.output.write(versionText());
            break;
        case Option::Kind::Unknown:
            environment.errors.write(unknownOptionText(option.argument));
            status = kUsageStatus;
            break;
    }
    environment.output.flush();
    if (const std::string failure = environment.output.failure(); !failure.empty()) {
        environment.errors.write(std::string(kProgramName) +
                                 ": standard output: cannot write: " + oneLine(failure) + "\n");
        if (status == 0) status = kOutputFailedStatus;
    }
    return status;
}

// Standard error after the run: warnings in the order they were found, then
// the failure with its hint.
void tellOperator(Console& console, const Warnings& warnings,
                  const std::optional<RunError>& failure, Environment& environment) {
    std::string text;
    for (const Warning& warning : warnings) text += warningMessage(warning);
    text += lostOutputWarning(environment.output);
    const AdviceSetting setting{kHostShell, environment.files.directory(), environment.writeAccess};
    if (failure) text += failureMessage(*failure, setting);
    if (text.empty()) return;
    if (environment.errorsShareTerminal) console.moveBelowScreen();
    environment.errors.write(text);
}

}  // namespace

int runProgram(const std::vector<std::string>& commandLine, Environment& environment) {
    if (const auto option = findOption(commandLine)) return runOption(*option, environment);
    const std::vector<std::string> arguments = switchArguments(commandLine);

    const Console::Mode mode = environment.outputIsTerminal       ? Console::Mode::Terminal
                               : environment.outputIsTextTerminal ? Console::Mode::TextTerminal
                                                                  : Console::Mode::Redirected;
    Console console(mode, environment.output,
                    environment.noColours ? Console::Colours::Plain : Console::Colours::Shown);
    Channels channels(environment.files);
    if (environment.afterSwap) channels.setSwapHook(environment.afterSwap);
    RandomSource random;
    Warnings warnings;
    for (const std::string& argument : ignoredArguments(arguments)) {
        warnings.push_back({"", "ignored: '" + argument + "' holds no switch (" +
                                    std::string(kSwitchList) + ", in any case)"});
    }
    std::optional<RunError> failure;
    try {
        console.clearScreen();
        dispatch(console, channels, random, makeCommandString(arguments), environment, warnings);
        channels.commitAll();
    } catch (const RunError& error) {
        failure = error;
    } catch (const std::bad_alloc&) {
        failure.emplace(code::kOutOfMemory);
    } catch (const std::exception& error) {
        // A fault of the program itself: its own words help to find it.
        failure.emplace(code::kInternalError, "", "", error.what());
    }
    int status = 0;
    if (failure) {
        // A failed run changes no file. The report uses console operations
        // with values in range only, which do not fail.
        channels.discardAll();
        status = failure->code();
        reportError(console, status);
    }
    console.finish();
    tellOperator(console, warnings, failure, environment);
    return status;
}

}  // namespace ry
