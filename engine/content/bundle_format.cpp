/*
 * Converts bundle headers and tables of contents to and from their byte form. The encoders append
 * fields in a fixed order through the Put helpers, and the decoders read the same order back
 * through Reader, so a change to one side needs the same change on the other. Decoding has two
 * stages: DecodeHeader bounds the entry count and table size, and DecodeTable relies on those
 * bounds when it allocates and checks entries.
 */
#include "engine/content/bundle_format.h"

#include "engine/content/checksum.h"

#include <fmt/format.h>

#include <cstring>
#include <unordered_set>

namespace velde::bundle_format {

namespace {

// Low byte first: 0x1234 is written as 34 12.
void PutU16(std::string& out, uint16_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}
void PutU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}
void PutString(std::string& out, const std::string& s) {
    PutU16(out, uint16_t(s.size()));
    out += s;
}

// Bounds-checked reads over untrusted bytes; every read fails once the input runs out.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    bool U16(uint16_t& v) { return Fixed(v, 2); }
    bool U32(uint32_t& v) { return Fixed(v, 4); }
    bool U64(uint64_t& v) { return Fixed(v, 8); }
    // A failure in the text leaves the position after the length, so a caller must give up on the
    // input rather than retry.
    bool String(std::string& s) {
        uint16_t n;
        if (!U16(n) || bytes_.size() - pos_ < n) return false;
        s.assign(bytes_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    bool AtEnd() const { return pos_ == bytes_.size(); }

private:
    template <typename T>
    bool Fixed(T& v, size_t n) {
        // pos_ never passes the end, so the subtraction cannot wrap; pos_ + n > size could for a
        // huge n.
        if (bytes_.size() - pos_ < n) return false;
        v = 0;
        // The uint8_t cast stops sign extension; where char is signed, a byte of 0xFF would
        // otherwise set all the higher bits too.
        for (size_t i = 0; i < n; ++i) v |= T(uint8_t(bytes_[pos_ + i])) << (8 * i);
        pos_ += n;
        return true;
    }

    std::string_view bytes_;
    size_t pos_ = 0;
};

}  // namespace

std::string EncodeHeader(const Header& header) {
    std::string out(kMagic, 4);
    PutU16(out, header.version);
    PutU16(out, header.flags);
    PutU32(out, header.entryCount);
    PutU32(out, header.tableSize);
    PutU64(out, header.dataSize);
    PutU32(out, header.tableCrc);
    // The checksum is computed before PutU32 appends anything, so it covers just the fields above.
    PutU32(out, Crc32(out));
    return out;
}

std::optional<Header> DecodeHeader(std::string_view bytes, std::string* error) {
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, 4) != 0) {
        *error = "not a bundle file";
        return std::nullopt;
    }
    // The view holds exactly the 28 bytes the reads below consume (2+2+4+4+8+4+4), so their
    // results need no check.
    Reader r(bytes.substr(4, kHeaderSize - 4));
    Header h;
    uint32_t headerCrc = 0;
    r.U16(h.version);
    r.U16(h.flags);
    r.U32(h.entryCount);
    r.U32(h.tableSize);
    r.U64(h.dataSize);
    r.U32(h.tableCrc);
    r.U32(headerCrc);
    // Checked before the version, so a damaged version field is reported as damage and not as an
    // unsupported format.
    if (headerCrc != Crc32(bytes.substr(0, kHeaderSize - 4))) {
        *error = "damaged header (checksum mismatch)";
        return std::nullopt;
    }
    if (h.version != kVersion) {
        *error = fmt::format("unsupported format version {0} (this build reads {1})", h.version, kVersion);
        return std::nullopt;
    }
    if (h.flags != 0) {
        *error = fmt::format("uses a layout this build cannot read (header flags {0})", h.flags);
        return std::nullopt;
    }
    // An entry takes at least 30 bytes, so 10 entries need a table of 300 or more. With the table
    // limit this caps the count near 8.9 million before DecodeTable allocates; the 64-bit product
    // cannot overflow.
    if (h.tableSize > kMaxTableSize || uint64_t(h.entryCount) * kMinEntrySize > h.tableSize) {
        *error = "damaged header (impossible table size)";
        return std::nullopt;
    }
    return h;
}

// Writes entries in the order given, with offsets relative to the data. Offsets from an opened
// Bundle already include the header and table, so they do not fit here.
std::string EncodeTable(const std::vector<Entry>& entries) {
    std::string out;
    for (const auto& e : entries) {
        PutString(out, e.path);
        PutString(out, e.assetPath);
        PutString(out, e.typeName);
        PutU64(out, e.offset);
        PutU64(out, e.size);
        PutU32(out, e.crc);
        PutU32(out, e.flags);
    }
    return out;
}

std::optional<std::vector<Entry>> DecodeTable(std::string_view bytes, const Header& header, std::string* error) {
    if (Crc32(bytes) != header.tableCrc) {
        *error = "damaged table of contents (checksum mismatch)";
        return std::nullopt;
    }
    Reader r(bytes);
    std::vector<Entry> entries(header.entryCount);
    std::unordered_set<std::string_view> seen;
    for (auto& e : entries) {
        if (!r.String(e.path) || !r.String(e.assetPath) || !r.String(e.typeName) || !r.U64(e.offset) ||
            !r.U64(e.size) || !r.U32(e.crc) || !r.U32(e.flags)) {
            *error = "damaged table of contents (entry runs past its end)";
            return std::nullopt;
        }
        if (e.path.empty() || e.typeName.empty()) {
            *error = "damaged table of contents (entry without a path or type)";
            return std::nullopt;
        }
        // Subtracting avoids overflow in offset + size. With 100 data bytes, offset 90 and size 11
        // fail (11 > 10), while offset 100 with size 0 passes.
        if (e.offset > header.dataSize || e.size > header.dataSize - e.offset) {
            *error = fmt::format("damaged table of contents ({0} lies outside the data)", e.path);
            return std::nullopt;
        }
    }
    // The set holds views into the entries' own strings, which stay put because the vector already
    // has its final size.
    for (const auto& e : entries) {
        if (!seen.insert(e.path).second) {
            *error = fmt::format("damaged table of contents (duplicate path {0})", e.path);
            return std::nullopt;
        }
    }
    if (!r.AtEnd()) {
        *error = "damaged table of contents (trailing bytes)";
        return std::nullopt;
    }
    return entries;
}

}  // namespace velde::bundle_format
