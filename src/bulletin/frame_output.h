#pragma once
// Writing the frames of a published quote where the run's settings ask for
// them: the screen frames only when frames are on and the display is on, the
// bulletin frames whenever frames are on. When its condition does not hold
// an operation does nothing at all, not even set a colour.

namespace ry {

class Console;
class Channels;
struct RunOptions;

/// The channels of the two bulletins.
inline constexpr int kPlainBulletinChannel = 4;
inline constexpr int kAnsiBulletinChannel = 5;

/// In colour 8 on 0, which stays set afterwards.
void showScreenHeader(Console& console, const RunOptions& options);
void showScreenFooter(Console& console, const RunOptions& options);
/// The plain frame to channel 4, then the ANSI frame to channel 5.
void writeBulletinHeaders(Channels& channels, const RunOptions& options);
void writeBulletinFooters(Channels& channels, const RunOptions& options);

}  // namespace ry
