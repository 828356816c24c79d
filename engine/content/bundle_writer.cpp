/*
 * Collects assets in memory under normalized paths, serializes them into one string as header,
 * entry table and data, and puts that string on disk. Add turns away bad and repeated entries, so
 * Build can walk the map without checking them again. Build derives everything afresh and leaves
 * the entries unchanged, so it may be called repeatedly and between further Adds.
 */
#include "engine/content/bundle_writer.h"

#include "engine/content/bundle.h"
#include "engine/content/checksum.h"
#include "engine/core/log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace velde {

namespace fmtx = bundle_format;

bool BundleWriter::Add(std::string_view assetPath, std::string_view typeName, std::string data) {
    if (assetPath.empty() || typeName.empty()) {
        Log::Error("Bundle entry needs a path and a type (path \"{0}\", type \"{1}\")", assetPath, typeName);
        return false;
    }
    if (assetPath.size() > 0xFFFF || typeName.size() > 0xFFFF) {
        Log::Error("Bundle entry path or type name too long: {0}", assetPath.substr(0, 200));
        return false;
    }
    std::string key = NormalizeAssetPath(assetPath);
    // A repeated key leaves the first entry as it was; a new one starts blank and is filled in
    // below.
    auto [it, added] = entries_.try_emplace(key);
    if (!added) {
        Log::Error("Bundle entry added twice: {0} (already there as {1})", assetPath, it->second.assetPath);
        return false;
    }
    // Unlike the key, this copy keeps its letter case: "UI\Icon.png" is stored as "UI/Icon.png".
    std::string packed(assetPath);
    for (char& c : packed)
        if (c == '\\') c = '/';
    it->second = Pending{std::move(packed), std::string(typeName), std::move(data)};
    return true;
}

bool BundleWriter::Contains(std::string_view assetPath) const {
    return entries_.count(NormalizeAssetPath(assetPath)) != 0;
}

std::string BundleWriter::Build() const {
    std::vector<fmtx::Entry> table;
    table.reserve(entries_.size());
    // Offsets count from the end of the table: entries of 10 and 5 bytes get offsets 0 and 10, and
    // dataSize ends at 15.
    uint64_t offset = 0;
    for (const auto& [key, p] : entries_) {
        fmtx::Entry e;
        e.path = key;
        e.assetPath = p.assetPath;
        e.typeName = p.typeName;
        e.offset = offset;
        e.size = p.data.size();
        e.crc = Crc32(p.data);
        offset += e.size;
        table.push_back(std::move(e));
    }
    std::string tableBytes = fmtx::EncodeTable(table);
    fmtx::Header header;
    header.entryCount = uint32_t(table.size());
    header.tableSize = uint32_t(tableBytes.size());
    header.dataSize = offset;
    header.tableCrc = Crc32(tableBytes);

    std::string out = fmtx::EncodeHeader(header);
    out.reserve(out.size() + tableBytes.size() + offset);
    out += tableBytes;
    // The order must match the loop that assigned the offsets.
    for (const auto& [key, p] : entries_) out += p.data;
    return out;
}

bool BundleWriter::WriteToFile(const std::string& path, uint64_t prefixLength) const {
    std::string bytes = Build();
    return WriteFileReplacing(path, prefixLength ? WithOffsetPrefix(bytes, prefixLength) : bytes);
}

// For "abc" and a prefixLength of 5 the prefix is "abcab", giving "abcababc".
std::string WithOffsetPrefix(std::string_view file, uint64_t prefixLength) {
    std::string out;
    out.reserve(prefixLength + file.size());
    // With nothing to repeat, the loop below would never end, so the prefix is zeros.
    if (file.empty()) {
        out.assign(prefixLength, '\0');
        return out;
    }
    while (out.size() < prefixLength) out.append(file.substr(0, std::min<uint64_t>(file.size(), prefixLength - out.size())));
    out.append(file);
    return out;
}

bool WriteFileReplacing(const std::string& path, std::string_view bytes) {
    std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        Log::Error("Cannot write {0}: {1}", path, std::strerror(errno));
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the target name on
    // incomplete contents.
    bool ok = done == bytes.size() && ::fsync(fd) == 0;
    // Saved because close may overwrite errno.
    int err = errno;
    ok = (::close(fd) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        // If ok is still true here, it was the rename that failed.
        if (ok) err = errno;
        Log::Error("Cannot write {0}: {1}", path, std::strerror(err));
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace velde
