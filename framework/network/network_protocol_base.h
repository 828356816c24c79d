#pragma once
// The protocol schema shared with the game server: record types ("classes") with typed
// fields and remote functions with ids and typed arguments, parsed from the schema text.
//
// Schema lines (trailing white space ignored, so CR LF files work):
//   class_name:Item
//   field_type:0,class_index:-1,array:0,field_name:count
//   function_id:1001,function_name:rpc_server_login
//   arg_type:1,class_index:-1,array:0,arg_name:account
// The first argument of each function never travels on the wire.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/base/md5.h"

namespace Framework {

class SchemaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CfgOfClass {
    struct Prop {
        std::string propName;
        int32_t propType = 0;
        int32_t array = 0;
        int32_t classIndex = -1;
        bool IsArray() const { return array == -1; }
    };
    std::string name;
    std::vector<Prop> propList;
};

struct CfgOfFunc {
    struct CfgOfArg {
        std::string argName;
        int32_t argType = 0;
        int32_t array = 0;
        int32_t classIndex = -1;
        bool IsArray() const { return array == -1; }
    };
    int32_t id = 0;
    bool hasId = false;
    std::string name;
    std::vector<CfgOfArg> argList;
};

class NetworkProtocolBase {
public:
    static constexpr int32_t NetworkDataTypeInt = 0;
    static constexpr int32_t NetworkDataTypeString = 1;
    static constexpr int32_t NetworkDataTypeClass = 2;
    static constexpr int32_t NetworkDataTypeInt8 = 6;
    static constexpr int32_t NetworkDataTypeInt16 = 7;
    static constexpr int32_t NetworkDataTypeInt64 = 10;

    // Reads a text asset by asset path for LoadFromPath; the resource layer installs it.
    using TextAssetLoader = std::function<std::optional<std::string>(const std::string& assetPath)>;
    static void SetTextAssetLoader(TextAssetLoader loader);

    virtual ~NetworkProtocolBase() = default;

    // Replaces the schema with the parsed text and returns the MD5 of the text (32 lower-case
    // hex digits). Throws SchemaError for a field or argument line without its class or
    // function, or a number beyond 32 bits; what was parsed before stays, the hook does not run.
    std::string LoadFromString(std::string_view strData);
    // Null when the asset cannot be loaded; the current schema is then kept.
    std::optional<std::string> LoadFromPath(const std::string& assetPath);

    const CfgOfFunc* GetFuncCfgById(int32_t id) const;
    const CfgOfFunc* GetFuncCfgByName(std::string_view name) const;
    const CfgOfClass* GetClassCfgByIndex(int32_t index) const;
    void Clear();
    // Changes whenever the schema is cleared (every load clears it first): what was looked
    // up in an earlier schema is stale once this differs.
    uint64_t schemaVersion() const { return schemaVersion_; }

    const std::vector<CfgOfClass>& allClass() const { return allClass_; }
    const std::unordered_map<int32_t, std::shared_ptr<CfgOfFunc>>& funcMapById() const { return funcMapById_; }
    const std::unordered_map<std::string, std::shared_ptr<CfgOfFunc>>& funcMapByName() const {
        return funcMapByName_;
    }

protected:
    virtual void OnPtoCfgLoaded() {}

private:
    uint64_t schemaVersion_ = 0;
    std::vector<CfgOfClass> allClass_;
    std::unordered_map<int32_t, std::shared_ptr<CfgOfFunc>> funcMapById_;
    std::unordered_map<std::string, std::shared_ptr<CfgOfFunc>> funcMapByName_;
};

}  // namespace Framework
