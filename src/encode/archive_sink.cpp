#include "encode/archive_sink.h"

#include <cstring>

#include "archive/errors.h"

namespace qva {

void TMemoryArchiveSink::Write(const void* data, std::size_t count) {
    if (count == 0) return;
    const std::size_t at = Bytes_.size();
    Bytes_.resize(at + count);
    std::memcpy(Bytes_.data() + at, data, count);
}

void TMemoryArchiveSink::Overwrite(std::uint64_t position, const void* data, std::size_t count) {
    if (position > Bytes_.size() || count > Bytes_.size() - position) throw StreamWriteError();
    if (count != 0) std::memcpy(Bytes_.data() + position, data, count);
}

}  // namespace qva
