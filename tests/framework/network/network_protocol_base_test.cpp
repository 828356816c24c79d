/*
 * Checks the parser that turns line-based schema text into class and function tables. A field or
 * argument line joins the class or function most recently opened, and lookups then go by class
 * index, function id or function name. A successful load returns the MD5 of the text and calls the
 * OnPtoCfgLoaded hook. A faulty text throws SchemaError without the hook, but keeps what was
 * parsed before the bad line.
 */
#include "framework/network/network_protocol_base.h"

#include <gtest/gtest.h>

namespace Framework {
namespace {

// Classes are numbered in order of appearance, so Item is 0 and Owner is 1. Item's owner field can
// name index 1 before that class is defined. The line without a keyword and the one with a
// non-numeric type must not stop the load.
const char* kSchema =
    "class_name:Item\n"
    "field_type:0,class_index:-1,array:0,field_name:id\n"
    "field_type:1,class_index:-1,array:-1,field_name:tags\n"
    "field_type:2,class_index:1,array:0,field_name:owner\n"
    "class_name:Owner\n"
    "field_type:10,class_index:-1,array:0,field_name:uid\n"
    "this line has no keyword\n"
    "field_type:x,field_name:broken\n"
    "function_id:1001,function_name:rpc_server_login\n"
    "arg_type:0,class_index:-1,array:0,arg_name:self\n"
    "arg_type:1,class_index:-1,array:0,arg_name:account\n"
    "arg_type:2,class_index:0,array:-1,arg_name:items\n"
    "function_id:2001,function_name:rpc_client_login\n"
    "arg_type:0,class_index:-1,array:0,arg_name:self\n";

// Counts the hook calls, so the tests can tell a completed load from one that threw.
class Recorder : public NetworkProtocolBase {
public:
    int loaded = 0;

protected:
    void OnPtoCfgLoaded() override { ++loaded; }
};

TEST(NetworkProtocolBase, ParsesClassesFunctionsAndArguments) {
    Recorder schema;
    std::string md5 = schema.LoadFromString(kSchema);
    EXPECT_EQ(md5, Md5Hex(kSchema));
    EXPECT_EQ(schema.loaded, 1);
    ASSERT_EQ(schema.allClass().size(), 2u);
    const CfgOfClass* item = schema.GetClassCfgByIndex(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->name, "Item");
    ASSERT_EQ(item->propList.size(), 3u);
    EXPECT_EQ(item->propList[1].propName, "tags");
    EXPECT_EQ(item->propList[1].propType, 1);
    EXPECT_TRUE(item->propList[1].IsArray());
    EXPECT_EQ(item->propList[2].classIndex, 1);
    // With two classes the valid indexes are 0 and 1. Both ends are refused with null.
    EXPECT_EQ(schema.GetClassCfgByIndex(2), nullptr);
    EXPECT_EQ(schema.GetClassCfgByIndex(-1), nullptr);

    const CfgOfFunc* login = schema.GetFuncCfgById(1001);
    ASSERT_NE(login, nullptr);
    // Comparing pointers shows that both maps lead to the same entry, not to two equal ones.
    EXPECT_EQ(login, schema.GetFuncCfgByName("rpc_server_login"));
    // The self argument is kept in the list, so the count is 3 and items sits at index 2.
    ASSERT_EQ(login->argList.size(), 3u);
    EXPECT_EQ(login->argList[2].argName, "items");
    EXPECT_EQ(login->argList[2].argType, NetworkProtocolBase::NetworkDataTypeClass);
    EXPECT_TRUE(login->argList[2].IsArray());
    EXPECT_EQ(schema.GetFuncCfgById(2001)->name, "rpc_client_login");
}

TEST(NetworkProtocolBase, CrLfLinesParseLikeLf) {
    std::string crlf;
    for (const char* p = kSchema; *p; ++p) {
        // Puts two spaces and a carriage return before each line feed. If they were not trimmed,
        // the last value on a line would carry them and the name would not equal "Owner".
        if (*p == '\n') crlf += "  \r";
        crlf += *p;
    }
    NetworkProtocolBase a, b;
    a.LoadFromString(kSchema);
    b.LoadFromString(crlf);
    EXPECT_EQ(b.GetFuncCfgByName("rpc_server_login")->argList.size(), 3u);
    EXPECT_EQ(b.GetClassCfgByIndex(1)->name, "Owner");
    EXPECT_EQ(a.funcMapById().size(), b.funcMapById().size());
}

TEST(NetworkProtocolBase, IdAndNameMapsFollowTheLines) {
    NetworkProtocolBase schema;
    schema.LoadFromString(
        "function_id:5,function_name:first\n"
        "function_id:5,function_name:second\n"
        "function_id:7 function_name:x\n");
    // For a repeated id the later line wins in the id map, while both names stay reachable by
    // name.
    EXPECT_EQ(schema.GetFuncCfgById(5)->name, "second");
    EXPECT_NE(schema.GetFuncCfgByName("first"), nullptr);
    EXPECT_NE(schema.GetFuncCfgByName("x"), nullptr);
    // The third line has a space where the comma belongs, so its id is not taken: the function
    // exists by name alone and id 7 finds nothing.
    EXPECT_FALSE(schema.GetFuncCfgByName("x")->hasId);
    EXPECT_EQ(schema.GetFuncCfgById(7), nullptr);
    EXPECT_EQ(schema.funcMapById().size(), 1u);
}

TEST(NetworkProtocolBase, EmptyTextClearsAndHashesTheEmptyText) {
    NetworkProtocolBase schema;
    schema.LoadFromString(kSchema);
    // This is the well-known MD5 of zero bytes. Loading an empty text still replaces the schema,
    // so the earlier classes and functions are gone.
    EXPECT_EQ(schema.LoadFromString(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_TRUE(schema.allClass().empty());
    EXPECT_TRUE(schema.funcMapByName().empty());
}

TEST(NetworkProtocolBase, OrphanLinesAndHugeNumbersThrowWithoutTheHook) {
    // Either a field or argument comes before anything that could own it, or a number does not fit
    // 32 bits: 4294967296 is 2^32.
    const std::vector<std::string> bad = {
        "field_type:0,class_index:-1,array:0,field_name:a\n",
        "function_name:f\nclass_name:C\narg_type:0,class_index:-1,array:0,arg_name:a\n"
        "field_type:0,class_index:-1,array:0,field_name:b\n"
        "function_id:1,function_name:g\n"
        "arg_type:0,class_index:99999999999,array:0,arg_name:a\n",
        "arg_type:0,class_index:-1,array:0,arg_name:a\n",
        "function_id:4294967296,function_name:big\n",
    };
    for (const auto& text : bad) {
        Recorder schema;
        EXPECT_THROW(schema.LoadFromString(text), SchemaError) << text;
        EXPECT_EQ(schema.loaded, 0);
    }
    Recorder partial;
    EXPECT_THROW(partial.LoadFromString("class_name:A\nfunction_id:3,function_name:f\n"
                                        "arg_type:0,class_index:-1,array:0,arg_name:ok\n"
                                        "arg_type:0,class_index:-1,array:4294967296,arg_name:bad\n"),
                 SchemaError);
    // There is no rollback: the class, the function and its first argument remain, and only the
    // line with the oversized array value is absent.
    EXPECT_EQ(partial.GetFuncCfgById(3)->argList.size(), 1u);
    EXPECT_EQ(partial.allClass().size(), 1u);
}

TEST(NetworkProtocolBase, LoadFromPathWithoutAssetKeepsTheSchema) {
    NetworkProtocolBase schema;
    schema.LoadFromString(kSchema);
    // The loader is static and serves every instance, so the test sets it back to null at its end.
    // Otherwise later tests would get these answers.
    NetworkProtocolBase::SetTextAssetLoader([](const std::string& path) -> std::optional<std::string> {
        if (path == "proto/ok.txt") return std::string("function_id:9,function_name:nine\n");
        return std::nullopt;
    });
    // A missing asset gives no value and leaves the loaded schema usable, unlike an empty text,
    // which clears it.
    EXPECT_FALSE(schema.LoadFromPath("proto/missing.txt").has_value());
    EXPECT_NE(schema.GetFuncCfgById(1001), nullptr);
    EXPECT_EQ(schema.LoadFromPath("proto/ok.txt"), Md5Hex("function_id:9,function_name:nine\n"));
    EXPECT_NE(schema.GetFuncCfgById(9), nullptr);
    NetworkProtocolBase::SetTextAssetLoader(nullptr);
}

}  // namespace
}  // namespace Framework
