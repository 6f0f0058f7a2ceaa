#pragma once
// What the operator is told about a quote library whose lines will likely
// not do what its author meant: found by the scan that counts or skips the
// quotes (see LineNotes) and by the library's first bytes, worded here with
// the command that puts it right.

#include <cstdint>

#include "base/warning.h"
#include "scan/line_scan.h"

namespace ry {

class Channels;

/// Lines this long or longer cannot be centred on an 80-column line.
inline constexpr std::uint32_t kUncentredLine = 79;

/// A character that an editor writes for text meant for CP437 when it
/// saves it as UTF-8: a letter or sign of Latin-1 (U+00A0 to U+00FF), or one
/// from U+0800 on (dashes, quotation marks, box drawing), the byte-order
/// mark aside. The 2-byte sequences of U+0100 to U+07FF are left out: their
/// first byte is a CP437 box-drawing character, and CP437 art such as
/// "\xC4\xB4" (a line and a junction) is one.
constexpr bool isEditorText(std::uint32_t code) {
    return (code >= 0xA0 && code <= 0xFF) || (code >= 0x800 && code != 0xFEFF);
}

/// What a scan of the whole library notes for the warnings: lines that
/// cannot be centred, lines that look like separators, and the text's
/// UTF-8 with the sequences an editor writes (and LF line ends, which every
/// scan notes).
inline constexpr LineWatch kLibraryWatch{kUncentredLine, true, true, isEditorText};

/// Opens the library on `channel`; a library that is not there raises
/// `code::kFileNotFound` with the hint for it.
void openLibrary(Channels& channels, int channel);

/// The warnings about the library open on `channel`, which `scan` has passed
/// over whole, as quote counting does: another encoding than CP437 (UTF-16,
/// a UTF-8 byte-order mark, UTF-8 text), no separator at all, LF line ends,
/// text after the last separator, lines that look like separators, lines
/// too long to centre, all from what the scan noted and the library's
/// first bytes; never raises an error of its own.
void warnAboutLibrary(Channels& channels, int channel, const LineScanState& scan,
                      Warnings& warnings);

/// The warnings that explain why a scan of the library open on `channel`
/// raised an error or found no quote: UTF-16, no separator, LF line ends,
/// lines that look like separators.
void warnAboutFailedScan(Channels& channels, int channel, const LineScanState& scan,
                         Warnings& warnings);

/// After a run failed with `errorCode` while reading the library: reads it
/// once more on `channel` and adds the warnings of warnAboutFailedScan.
/// Never raises an error of its own.
void explainLibraryFailure(Channels& channels, int channel, int errorCode, Warnings& warnings);

}  // namespace ry
