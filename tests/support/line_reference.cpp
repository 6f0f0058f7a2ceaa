#include "support/line_reference.h"

#include <functional>

#include "base/run_error.h"
#include "console/channels.h"
#include "support/fake_files.h"

namespace ry::test {
namespace {

LineOutcome readWith(const std::string& content, std::size_t piece,
                     const std::function<std::uint64_t(Channels&)>& pass,
                     const MappedReading* how = nullptr) {
    FakeFileSystem fs;
    fs.files["F"] = content;
    fs.readPiece = piece;
    fs.mappable = how != nullptr;
    Channels channels(fs);
    if (how) channels.setMappedReading(*how);
    channels.openInput("F", 1);
    LineOutcome o;
    try {
        o.found = pass(channels);
    } catch (const RunError& e) {
        o.error = e.code();
        return o;
    }
    try {
        while (!channels.atEnd(1)) o.rest.push_back(channels.readLine(1));
    } catch (const RunError& e) {
        o.error = 100 + e.code();
    }
    return o;
}

}  // namespace

LineOutcome byReadLine(const std::string& content, std::uint64_t limit, std::size_t piece) {
    return readWith(content, piece, [limit](Channels& channels) {
        std::uint64_t found = 0;
        while (found < limit && !channels.atEnd(1)) {
            if (channels.readLine(1) == "^") ++found;
        }
        return found;
    });
}

LineOutcome byPassLines(const std::string& content, std::uint64_t limit, std::size_t piece,
                        const MappedReading* how) {
    return readWith(
        content, piece, [limit](Channels& channels) { return channels.passLines(1, '^', limit); },
        how);
}

}  // namespace ry::test
