/*
 * Passes the fixed frames to the screen or the two bulletins, one printed line at a time. Each
 * public call fetches its frames before a helper checks the options, so their text is built even
 * when nothing is written. The console and the output channels share one writer, since both are
 * print targets.
 */
#include "bulletin/frame_output.h"

#include "bulletin/frames.h"
#include "bulletin/generation.h"
#include "channels/channels.h"
#include "console/console.h"
#include "console/print.h"

namespace ry {
namespace {

constexpr int kFrameColour = 8;

// The frame is a view of lines held in static storage, so passing it by value copies no text.
void writeFrame(PrintTarget& target, frames::Frame frame) {
    // An empty string still ends a line, which gives the screen frames their blank row.
    for (const std::string& line : frame) printText(target, line, PrintEnd::NewLine);
}

void showOnScreen(Console& console, const RunOptions& options, frames::Frame frame) {
    if (!options.headerFooter || options.noDisplay) return;
    console.setColour(kFrameColour, 0);
    writeFrame(console, frame);
}

void writeToBulletins(Channels& channels, const RunOptions& options, frames::Frame plain,
                      frames::Frame ansi) {
    if (!options.headerFooter) return;
    // Both channels must be open for output by now; otherwise the lookup raises
    // code::kBadFileNumber.
    writeFrame(channels.output(kPlainBulletinChannel), plain);
    writeFrame(channels.output(kAnsiBulletinChannel), ansi);
}

}  // namespace

void showScreenHeader(Console& console, const RunOptions& options) {
    showOnScreen(console, options, frames::screenHeader());
}

void showScreenFooter(Console& console, const RunOptions& options) {
    showOnScreen(console, options, frames::screenFooter());
}

void writeBulletinHeaders(Channels& channels, const RunOptions& options) {
    writeToBulletins(channels, options, frames::plainHeader(), frames::ansiHeader());
}

void writeBulletinFooters(Channels& channels, const RunOptions& options) {
    writeToBulletins(channels, options, frames::plainFooter(), frames::ansiFooter());
}

}  // namespace ry
