/*
 * Turns the schema text into lookup tables for classes and functions. Loading by path fetches the
 * text through one loader shared by all instances, then takes the same route as loading from a
 * string: clear, scan line by line, run the hook, return the hash. The scan keeps a current class
 * and a current function, and field and argument lines attach to whichever was opened last.
 * Pointers returned by the lookups point into these tables, so they last only until the next clear
 * or load.
 */
#include "framework/network/network_protocol_base.h"

#include <fmt/format.h>

#include <charconv>
#include <regex>

namespace Framework {

namespace {

// A function-local static is built on first use, so a loader can be installed even during static
// initialisation of another source file.
NetworkProtocolBase::TextAssetLoader& Loader() {
    static NetworkProtocolBase::TextAssetLoader loader;
    return loader;
}

// Parsing goes through 64 bits so that 2147483648 is read whole and then refused by the range
// test; longer digit runs fail in from_chars itself.
int32_t ParseInt32(const std::string& digits) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || value < INT32_MIN || value > INT32_MAX)
        throw SchemaError(fmt::format("Schema number out of range: {0}", digits));
    return static_cast<int32_t>(value);
}

std::string_view TrimEnd(std::string_view line) {
    size_t end = line.find_last_not_of(" \t\r\n\v\f");
    return end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1);
}

// The rest of the line one character after the keyword (that character is a separator).
std::string NameAfter(std::string_view line, size_t keywordPos, size_t keywordLength) {
    // For "class_name:Item" the keyword is at 0 and 10 long, so the name starts at 11. A line
    // ending at the keyword gives an empty name.
    size_t start = keywordPos + keywordLength + 1;
    return start >= line.size() ? std::string() : std::string(line.substr(start));
}

}  // namespace

void NetworkProtocolBase::SetTextAssetLoader(TextAssetLoader loader) { Loader() = std::move(loader); }

std::string NetworkProtocolBase::LoadFromString(std::string_view strData) {
    static const std::regex functionId(R"(function_id:(\d+),)");
    static const std::regex field(R"(field_type:(\d+),class_index:(-?\d+),array:(-?\d+),field_name:(\w+))");
    static const std::regex arg(R"(arg_type:(\d+),class_index:(-?\d+),array:(-?\d+),arg_name:(\w+))");
    static constexpr std::string_view kClass = "class_name", kFunction = "function_name", kField = "field_name",
                                      kArg = "arg_name";

    Clear();
    CfgOfClass* currentClass = nullptr;
    std::shared_ptr<CfgOfFunc> currentFunc;
    size_t lineStart = 0;
    // The last line needs no newline: its end becomes the text size, and the next start, size + 1,
    // ends the loop.
    while (lineStart <= strData.size()) {
        size_t lineEnd = strData.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = strData.size();
        std::string_view line = TrimEnd(strData.substr(lineStart, lineEnd - lineStart));
        lineStart = lineEnd + 1;

        std::match_results<std::string_view::const_iterator> m;
        if (size_t at = line.find(kClass); at != std::string_view::npos) {
            allClass_.push_back(CfgOfClass{NameAfter(line, at, kClass.size()), {}});
            // Points into the vector, which may move its elements on growth; this stays valid
            // because each push_back is followed by this reassignment.
            currentClass = &allClass_.back();
        } else if (size_t at = line.find(kFunction); at != std::string_view::npos) {
            currentFunc = std::make_shared<CfgOfFunc>();
            currentFunc->name = NameAfter(line, at, kFunction.size());
            // Both maps share one object, so arguments appended later show up in either. A
            // repeated name replaces the earlier entry, and a function without an id is found by
            // name only.
            funcMapByName_[currentFunc->name] = currentFunc;
            if (std::regex_search(line.begin(), line.end(), m, functionId)) {
                currentFunc->id = ParseInt32(m[1].str());
                currentFunc->hasId = true;
                funcMapById_[currentFunc->id] = currentFunc;
            }
        } else if (line.find(kField) != std::string_view::npos) {
            // A line that has the keyword but not the full pattern is skipped without an error.
            if (!std::regex_search(line.begin(), line.end(), m, field)) continue;
            if (!currentClass)
                throw SchemaError(fmt::format("Schema field line before any class: {0}", std::string(line)));
            // The text gives class index before array, the struct takes array first, hence groups
            // 1, 3, 2: "field_type:2,class_index:3,array:-1,field_name:items" becomes type 2,
            // array -1, class index 3.
            currentClass->propList.push_back(
                {m[4].str(), ParseInt32(m[1].str()), ParseInt32(m[3].str()), ParseInt32(m[2].str())});
        } else if (line.find(kArg) != std::string_view::npos) {
            if (!std::regex_search(line.begin(), line.end(), m, arg)) continue;
            if (!currentFunc)
                throw SchemaError(fmt::format("Schema argument line before any function: {0}", std::string(line)));
            currentFunc->argList.push_back(
                {m[4].str(), ParseInt32(m[1].str()), ParseInt32(m[3].str()), ParseInt32(m[2].str())});
        }
    }
    OnPtoCfgLoaded();
    return Md5Hex(strData);
}

std::optional<std::string> NetworkProtocolBase::LoadFromPath(const std::string& assetPath) {
    if (!Loader()) return std::nullopt;
    std::optional<std::string> text = Loader()(assetPath);
    // An asset that loads as empty text passes this test and replaces the schema with an empty
    // one.
    if (!text) return std::nullopt;
    return LoadFromString(*text);
}

const CfgOfFunc* NetworkProtocolBase::GetFuncCfgById(int32_t id) const {
    auto it = funcMapById_.find(id);
    return it == funcMapById_.end() ? nullptr : it->second.get();
}

const CfgOfFunc* NetworkProtocolBase::GetFuncCfgByName(std::string_view name) const {
    auto it = funcMapByName_.find(std::string(name));
    return it == funcMapByName_.end() ? nullptr : it->second.get();
}

// The index is the position of the class line in the text, from 0. The default class index of -1
// gives null.
const CfgOfClass* NetworkProtocolBase::GetClassCfgByIndex(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= allClass_.size()) return nullptr;
    return &allClass_[static_cast<size_t>(index)];
}

void NetworkProtocolBase::Clear() {
    ++schemaVersion_;
    allClass_.clear();
    funcMapById_.clear();
    funcMapByName_.clear();
}

}  // namespace Framework
