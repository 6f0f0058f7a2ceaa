#include "driver/program.h"

#include <exception>
#include <new>

#include "base/run_error.h"
#include "bulletin/generation.h"
#include "console/channels.h"
#include "driver/runtime.h"
#include "driver/switches.h"
#include "screens/colour_chart.h"
#include "screens/error_report.h"
#include "screens/help_screen.h"
#include "store/counting.h"

namespace ry {
namespace {

// The switches are tested once each, in this fixed order, whatever their
// order on the command line; the first action found ends the run.
void dispatch(Runtime& runtime, const std::string& commandString, Environment& environment,
              Warnings& warnings) {
    RunOptions options;
    if (hasSwitch(commandString, "/N")) options.noDisplay = true;
    if (hasSwitch(commandString, "/T")) {
        if (auto colour = selectTextColour(commandString)) options.textColour = *colour;
    }
    if (hasSwitch(commandString, "/S")) {
        showColourChart(runtime.console);
        return;
    }
    if (hasSwitch(commandString, "/H")) options.headerFooter = false;
    if (hasSwitch(commandString, "/R")) {
        runtime.random.seedRandom(environment.secondsSinceMidnight());
        options.randomPick = true;
    }
    if (hasSwitch(commandString, "/C")) options.centred = true;
    if (hasSwitch(commandString, "/Q")) {
        countQuotes(runtime, warnings);
        return;
    }
    if (hasSwitch(commandString, "/?")) {
        showHelpScreen(runtime.console);
        return;
    }
    generateBulletins(runtime, options, warnings);
}

int unhandled(Console& console, Channels& channels, int errorCode, Environment& environment) {
    channels.discardAll();
    const bool prompt = environment.outputIsTerminal && environment.inputIsTerminal;
    showUnhandledFailure(console, errorCode, prompt);
    if (prompt) environment.waitForKey();
    return errorCode;
}

}  // namespace

int runProgram(const std::vector<std::string>& arguments, Environment& environment,
               Warnings* warnings) {
    Warnings unused;
    Console console(
        environment.outputIsTerminal ? Console::Mode::Terminal : Console::Mode::Redirected,
        environment.output);
    Channels channels(environment.files);
    RandomSource random;
    Runtime runtime{console, channels, random};

    int status = 0;
    try {
        console.selectTextMode();
        console.clearScreen();
    } catch (const RunError& error) {
        status = unhandled(console, channels, error.code(), environment);
    }

    if (status == 0) {
        const std::string commandString = makeCommandString(arguments);
        int errorCode = 0;
        try {
            dispatch(runtime, commandString, environment, warnings ? *warnings : unused);
            channels.commitAll();
        } catch (const RunError& error) {
            errorCode = error.code();
        } catch (const std::bad_alloc&) {
            errorCode = code::kOutOfMemory;
        } catch (const std::exception&) {
            errorCode = code::kInternalError;
        }
        if (errorCode != 0) {
            // A failed run changes no file.
            channels.discardAll();
            try {
                reportError(console, errorCode);
                status = errorCode;
            } catch (const RunError& error) {
                status = unhandled(console, channels, error.code(), environment);
            }
        }
    }
    console.finish();
    return status;
}

}  // namespace ry
