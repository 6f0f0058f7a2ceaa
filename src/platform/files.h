#pragma once
// The file layer: the narrow interface through which the program reaches
// the file system. Every operation either succeeds or throws a RunError with
// the program's error code for the cause; no caller above this layer sees an
// operating-system error number. Tests put a fake behind it that can make any
// operation fail.
//
// Output files are never written in place. An output file is a new
// temporary file beside its target; `sync` makes its content durable and
// `replaceTarget` swaps it with the target, so the target is either as it
// was or wholly new. Until the run is over `restoreTarget` can swap the old
// content back. The temporary name, which in the end holds whichever content
// lost, is removed when the file is destroyed.

#include <cstddef>
#include <memory>
#include <string>

namespace ry {

class InputFile {
public:
    /// Closes the file if `close` was not called, ignoring any failure.
    virtual ~InputFile() = default;
    /// Reads up to `capacity` bytes; returns 0 at the end of the file.
    virtual std::size_t read(char* buffer, std::size_t capacity) = 0;
    virtual void close() = 0;
};

class OutputFile {
public:
    /// Removes the temporary name, ignoring any failure.
    virtual ~OutputFile() = default;
    virtual void write(const char* bytes, std::size_t count) = 0;
    /// Flushes the content to the disk and closes the file.
    virtual void sync() = 0;
    /// Puts the written content in place of the target.
    virtual void replaceTarget() = 0;
    /// Undoes `replaceTarget` as far as the system allows; never fails.
    virtual void restoreTarget() = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    /// `name` is a plain file name of the current directory, in capitals;
    /// an existing file whose name differs only in ASCII case is found too.
    virtual std::unique_ptr<InputFile> openInput(const std::string& name) = 0;
    /// Checks that the target may be written and starts its replacement.
    virtual std::unique_ptr<OutputFile> openOutput(const std::string& name) = 0;
    /// Makes the renames of the replaced targets durable.
    virtual void syncDirectories() = 0;
};

/// The file system of the machine the program runs on.
std::unique_ptr<FileSystem> makeSystemFileSystem();

}  // namespace ry
