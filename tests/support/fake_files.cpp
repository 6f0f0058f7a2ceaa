#include "support/fake_files.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "base/run_error.h"

namespace ry::test {
namespace {

class FakeMapped : public MappedInput {
public:
    FakeMapped(FakeFileSystem& fs, const std::string& content, std::size_t& at)
        : fs_(fs), content_(content), at_(at) {}
    std::uint64_t size() const override { return content_.size(); }
    const char* window(std::uint64_t offset, std::size_t length) override {
        if (offset + length > content_.size()) throw RunError(code::kInternalError);
        return content_.data() + offset;
    }
    bool windowInMemory() override { return fs_.inMemory; }
    void guardedRead(const char* from, std::size_t count, GuardedWork work, void* job) override {
        if (static_cast<std::size_t>(from - content_.data()) + count > fs_.readableUpTo) {
            throw RunError(code::kDeviceIoError, "", "changed while the run read it")
                .withHint(Hint::LibraryChanged);
        }
        work(job);
    }
    void resumeAt(std::uint64_t offset) override { at_ = offset; }

private:
    FakeFileSystem& fs_;
    const std::string& content_;
    std::size_t& at_;
};

class FakeInput : public InputFile {
public:
    FakeInput(FakeFileSystem& fs, std::string name, std::string content)
        : fs_(fs), name_(std::move(name)), content_(std::move(content)) {}
    std::string foundName() const override { return name_; }
    std::unique_ptr<MappedInput> map() override {
        if (!fs_.mappable) return nullptr;
        return std::make_unique<FakeMapped>(fs_, content_, at_);
    }
    std::size_t read(char* buffer, std::size_t capacity) override {
        fs_.count(FileOp::Read);
        std::size_t n = std::min({capacity, fs_.readPiece, content_.size() - at_});
        std::copy_n(content_.data() + at_, n, buffer);
        at_ += n;
        return n;
    }
    void close() override { fs_.count(FileOp::CloseInput); }

private:
    FakeFileSystem& fs_;
    std::string name_;
    std::string content_;
    std::size_t at_ = 0;
};

class FakeOutput : public OutputFile {
public:
    FakeOutput(FakeFileSystem& fs, std::string name) : fs_(fs), name_(std::move(name)) {
        ++fs_.pending_;
    }
    ~FakeOutput() override {
        if (!done_) --fs_.pending_;
    }
    void write(const char* bytes, std::size_t count) override {
        fs_.count(FileOp::Write);
        content_.append(bytes, count);
    }
    void sync() override { fs_.count(FileOp::Sync); }
    void replaceTarget() override {
        fs_.count(FileOp::Replace);
        auto old = fs_.files.find(name_);
        if (old != fs_.files.end()) previous_ = old->second;
        fs_.files[name_] = content_;
        done_ = true;
        --fs_.pending_;
    }
    void restoreTarget() override {
        if (previous_) {
            fs_.files[name_] = *previous_;
        } else {
            fs_.files.erase(name_);
        }
    }

private:
    FakeFileSystem& fs_;
    std::string name_;
    std::string content_;
    std::optional<std::string> previous_;
    bool done_ = false;
};

}  // namespace

void FakeFileSystem::count(FileOp op) {
    int n = ++counts_[static_cast<int>(op)];
    for (const Fault& f : faults_) {
        if (f.op == op && f.nth == n) throw f.error;
    }
}

std::string FakeFileSystem::found(const std::string& name) const {
    if (files.count(name) != 0) return name;
    for (const auto& [entry, content] : files) {
        const bool same = std::equal(entry.begin(), entry.end(), name.begin(), name.end(),
                                     [](char a, char b) { return std::toupper(a) == b; });
        if (same) return entry;
    }
    return name;
}

std::unique_ptr<InputFile> FakeFileSystem::openInput(const std::string& name) {
    count(FileOp::OpenInput);
    auto it = files.find(found(name));
    if (it == files.end()) throw RunError(code::kFileNotFound).withHint(Hint::NoSuchFile);
    return std::make_unique<FakeInput>(*this, it->first, it->second);
}

std::unique_ptr<OutputFile> FakeFileSystem::openOutput(const std::string& name) {
    count(FileOp::OpenOutput);
    return std::make_unique<FakeOutput>(*this, found(name));
}

}  // namespace ry::test
