// Fuzzes the atomic file sink, the group of files replaced together and the file stream over a
// real folder: the input is a list of operations (files opened, written, overwritten, set
// aside, committed or dropped; groups added to, committed or dropped; committed files read back
// through the file stream) on a few names, among them a symbolic link, a file with its own
// permission bits, a name that is not UTF-8, a folder, a name in a missing folder and a name too
// long for the file system. A model keeps what each name should hold; after every input the
// folder holds exactly the committed files, with their bytes, and no temporary file.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/errors.h"
#include "archive/picture_budget.h"
#include "archive/stream.h"
#include "fuzz_bytes.h"
#include "fuzz_check.h"
#include "imagefile/sink.h"
#include "scratch_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kLinkTarget = "target";
const std::string kDirectory = "dir";
const std::string kOwnPermissions = "perm";
constexpr mode_t kOwnMode = 0604;

// The names the operations write to, chosen by a byte modulo their count.
const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = {
        "a", "b.png", "\xff\xfe.qva", "link", kOwnPermissions, kDirectory, "missing/x", std::string(300, 'n'),
    };
    return names;
}

// Whether a file may be put under the name at all: not over a folder, not into a missing
// folder, not under a name longer than the file system takes.
bool Placeable(const std::string& name) { return name != kDirectory && name.find('/') == std::string::npos && name.size() < 256; }

enum class TOp : std::uint8_t {
    Open, Write, Overwrite, SetAside, Commit, Drop, GroupAdd, GroupWrite, GroupCommit, GroupDrop, Read,
};
constexpr std::uint8_t kOps = 11;

constexpr std::size_t kMaxSinks = 6;
constexpr std::size_t kMaxSeeks = 64;

Bytes Pattern(std::size_t count, std::uint8_t seed) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return bytes;
}

// A file being written, and the bytes it should hold.
struct TOpenFile {
    std::string Name;
    std::unique_ptr<qva::AtomicFileSink> Sink;
    Bytes Contents;
};

class TFileOperations {
public:
    explicit TFileOperations(const qvafuzz::TScratchFolder& folder) : Folder_(folder) { MakeFixtures(); }

    void Run(qvafuzz::FuzzBytes& ops) {
        while (!ops.Rest().empty()) Step(ops);
        Sinks_.clear();
        Group_.reset();
        CheckFolder(true);
    }

private:
    void MakeFixtures() {
        WriteFixture(kLinkTarget, "T");
        QVA_FUZZ_CHECK(symlink(kLinkTarget.c_str(), (Folder_ / "link").c_str()) == 0);
        WriteFixture(kOwnPermissions, "P");
        QVA_FUZZ_CHECK(chmod((Folder_ / kOwnPermissions).c_str(), kOwnMode) == 0);
        QVA_FUZZ_CHECK(mkdir((Folder_ / kDirectory).c_str(), 0755) == 0);
        Expected_ = {{kLinkTarget, {'T'}}, {"link", {'T'}}, {kOwnPermissions, {'P'}}};
    }

    void WriteFixture(const std::string& name, const char* text) {
        std::FILE* file = std::fopen((Folder_ / name).c_str(), "wb");
        QVA_FUZZ_CHECK(file != nullptr);
        std::fputs(text, file);
        std::fclose(file);
    }

    const std::string& NameOf(std::uint8_t byte) const { return Names()[byte % Names().size()]; }

    Bytes Data(qvafuzz::FuzzBytes& ops) {
        const std::uint8_t size = ops.U8();
        // Sizes around the sink's 64 KiB buffer now and then.
        const std::size_t count = (size & 0x80) != 0 ? std::size_t{65536} - 64 + (size & 0x7F) : size;
        return Pattern(count, ops.U8());
    }

    TOpenFile* SinkOf(std::uint8_t byte) { return Sinks_.empty() ? nullptr : &Sinks_[byte % Sinks_.size()]; }

    void Step(qvafuzz::FuzzBytes& ops) {
        const auto op = static_cast<TOp>(ops.U8() % kOps);
        const std::uint8_t which = ops.U8();
        switch (op) {
            case TOp::Open: Open(NameOf(which)); break;
            case TOp::Write: Write(SinkOf(which), Data(ops)); break;
            case TOp::Overwrite: Overwrite(SinkOf(which), ops.U16(), Data(ops)); break;
            case TOp::SetAside: SetAside(SinkOf(which)); break;
            case TOp::Commit: Commit(SinkOf(which)); break;
            case TOp::Drop: Drop(SinkOf(which)); break;
            case TOp::GroupAdd: GroupAdd(NameOf(which), Data(ops)); break;
            case TOp::GroupWrite: GroupWrite(NameOf(which), Data(ops)); break;
            case TOp::GroupCommit: GroupCommit(); break;
            case TOp::GroupDrop: GroupDrop(); break;
            case TOp::Read: Read(NameOf(which), ops); break;
        }
    }

    void Open(const std::string& name) {
        if (Sinks_.size() == kMaxSinks) return;
        try {
            Sinks_.push_back({name, std::make_unique<qva::AtomicFileSink>(Folder_ / name), {}});
        } catch (const qva::FileCreateError&) {
            QVA_FUZZ_CHECK(name.find('/') != std::string::npos);
        }
    }

    // A file that failed once is dropped, as the savers do.
    template <class Step>
    void OrDrop(TOpenFile* file, Step step) {
        try {
            step();
        } catch (const qva::Error&) {
            Drop(file);
        }
    }

    void Write(TOpenFile* file, const Bytes& bytes) {
        if (file == nullptr) return;
        OrDrop(file, [&] {
            file->Sink->Write(bytes.data(), bytes.size());
            QVA_FUZZ_CHECK(!file->Sink->IsSetAside());
            file->Contents.insert(file->Contents.end(), bytes.begin(), bytes.end());
        });
    }

    // Bytes already written replaced, as the archive writer fills in its table.
    void Overwrite(TOpenFile* file, std::uint16_t position, const Bytes& bytes) {
        if (file == nullptr || std::size_t{position} + bytes.size() > file->Contents.size()) return;
        OrDrop(file, [&] {
            file->Sink->Overwrite(position, bytes.data(), bytes.size());
            QVA_FUZZ_CHECK(!file->Sink->IsSetAside());
            std::copy(bytes.begin(), bytes.end(), file->Contents.begin() + position);
        });
    }

    void SetAside(TOpenFile* file) {
        if (file == nullptr) return;
        OrDrop(file, [&] {
            file->Sink->SetAside();
            QVA_FUZZ_CHECK(file->Name != kDirectory);
        });
    }

    void Commit(TOpenFile* file) {
        if (file == nullptr) return;
        OrDrop(file, [&] {
            file->Sink->Commit();
            QVA_FUZZ_CHECK(Placeable(file->Name));
            Expected_[file->Name] = file->Contents;
            Drop(file);
        });
    }

    void Drop(TOpenFile* file) {
        if (file == nullptr) return;
        Sinks_.erase(Sinks_.begin() + (file - Sinks_.data()));
    }

    qva::TAtomicFileGroup& Group() {
        if (!Group_) Group_ = std::make_unique<qva::TAtomicFileGroup>();
        return *Group_;
    }

    // A file of the group that fails ends the group, as the savers end it.
    void GroupAdd(const std::string& name, const Bytes& bytes) {
        try {
            qva::AtomicFileSink& file = Group().Add(Folder_ / name);
            file.Write(bytes.data(), bytes.size());
            GroupFiles_.emplace_back(name, bytes);
        } catch (const qva::FileCreateError&) {
            QVA_FUZZ_CHECK(name.find('/') != std::string::npos);
            GroupDrop();
        }
    }

    void GroupDrop() {
        Group_.reset();
        GroupFiles_.clear();
    }

    void GroupWrite(const std::string& name, const Bytes& bytes) {
        try {
            Group().Write(Folder_ / name, [&bytes](qva::OutputSink& file) { file.Write(bytes.data(), bytes.size()); });
            GroupFiles_.emplace_back(name, bytes);
        } catch (const qva::FileCreateError&) {
            QVA_FUZZ_CHECK(!Placeable(name));
            GroupDrop();
        }
    }

    // Every file of the group is put in place, or none is.
    void GroupCommit() {
        if (!Group_) return;
        bool committed = false;
        try {
            Group_->Commit();
            committed = true;
        } catch (const qva::Error&) {
        }
        const bool placeable =
            std::all_of(GroupFiles_.begin(), GroupFiles_.end(), [](const auto& file) { return Placeable(file.first); });
        QVA_FUZZ_CHECK(committed == placeable);
        if (committed) {
            for (const auto& [name, contents] : GroupFiles_) Expected_[name] = contents;
        }
        GroupDrop();
        CheckFolder(Sinks_.empty());
    }

    // A committed file read back through the file stream at the positions the input gives.
    void Read(const std::string& name, qvafuzz::FuzzBytes& ops) {
        const std::uint8_t seeks = ops.U8() % kMaxSeeks;
        std::unique_ptr<qva::TReadStream> stream;
        try {
            stream = qva::OpenFileStream(Folder_ / name);
        } catch (const qva::FileOpenError&) {
            QVA_FUZZ_CHECK(!Expected_.contains(name));
            return;
        }
        const auto expected = Expected_.find(name);
        if (expected == Expected_.end()) {
            // Only the folder opens without being a file; reading it fails.
            QVA_FUZZ_CHECK(name == kDirectory);
            return;
        }
        const Bytes& contents = expected->second;
        QVA_FUZZ_CHECK(stream->Size() == static_cast<std::int64_t>(contents.size()));
        std::unique_ptr<qva::TReadStream> cursor = stream->NewReader();
        for (std::uint8_t seek = 0; seek < seeks; ++seek) {
            const std::uint16_t position = ops.U16();
            const std::uint8_t length = ops.U8();
            const std::size_t count = (length & 0x80) != 0 ? std::size_t{5000} : std::size_t{1} + length;
            qva::TReadStream& reader = (seek & 1) != 0 ? *cursor : *stream;
            reader.Seek(position);
            Bytes got(count);
            const bool inside = std::size_t{position} + count <= contents.size();
            try {
                reader.ReadExact(got.data(), count);
                QVA_FUZZ_CHECK(inside && std::equal(got.begin(), got.end(), contents.begin() + position));
                QVA_FUZZ_CHECK(reader.Position() == static_cast<std::int64_t>(position + count));
            } catch (const qva::StreamReadError&) {
                QVA_FUZZ_CHECK(!inside);
            }
        }
    }

    // The folder holds the committed files with their bytes, the fixtures, and when `settled`
    // (no file is open) nothing else; open files set aside have temporary names.
    void CheckFolder(bool settled) const {
        std::set<std::string> names = Folder_.Names();
        QVA_FUZZ_CHECK(names.erase(kDirectory) == 1);
        if (!settled) std::erase_if(names, [](const std::string& name) { return name.starts_with(".qvatmp-"); });
        std::set<std::string> expected;
        for (const auto& [name, contents] : Expected_) expected.insert(name);
        QVA_FUZZ_CHECK(names == expected);
        for (const auto& [name, contents] : Expected_) QVA_FUZZ_CHECK(FileBytes(Folder_ / name) == contents);
        QVA_FUZZ_CHECK(FileBytes(Folder_ / kLinkTarget) == Bytes{'T'});
        struct stat status {};
        QVA_FUZZ_CHECK(stat((Folder_ / kOwnPermissions).c_str(), &status) == 0 && (status.st_mode & 0777) == kOwnMode);
    }

    static Bytes FileBytes(const std::string& path) {
        Bytes bytes;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        QVA_FUZZ_CHECK(file != nullptr);
        std::uint8_t buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.insert(bytes.end(), buffer, buffer + got);
        std::fclose(file);
        return bytes;
    }

    const qvafuzz::TScratchFolder& Folder_;
    std::map<std::string, Bytes> Expected_;
    std::vector<TOpenFile> Sinks_;
    std::unique_ptr<qva::TAtomicFileGroup> Group_;
    // The files of the group, in the order they were added.
    std::vector<std::pair<std::string, Bytes>> GroupFiles_;
};

const qvafuzz::TScratchFolder& Folder() {
    static const qvafuzz::TScratchFolder folder;
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)Folder();
    // The output budget is the commands target's subject; here every write is let through.
    qva::SetMaxOutputBytes(std::int64_t{1} << 62);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qvafuzz::FuzzBytes ops(std::span(data, size));
    TFileOperations(Folder()).Run(ops);
    Folder().Clear();
    return 0;
}
