/*
 * Packs assets with BundleWriter, opens the result from memory or from a file, and checks what the
 * bundle gives back. The checks cover path normalization and ordering in the table, the choice of
 * result type through the registry, decoding, and the ownership of loaded objects. They also pin
 * down the file form with an offset prefix, and that the packed bytes do not depend on the order
 * of adding. Expected problems are read from a LogCapture, which has to exist before the call that
 * logs.
 */
#include "engine/content/asset.h"
#include "engine/content/bundle.h"
#include "engine/content/bundle_writer.h"
#include "engine/core/log.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace velde {
namespace {

using test::TempDir;

// Writes and opens with the same offset. The name b_ab is fixed, so a second call on one directory
// replaces the earlier file, and the opened bundle is named after it. A failed write is reported
// but does not stop the open, so callers check the result for null.
std::unique_ptr<Bundle> WriteAndOpen(const TempDir& dir, const BundleWriter& writer, uint64_t offset = 0) {
    std::string path = (dir / "b_ab").string();
    EXPECT_TRUE(writer.WriteToFile(path, offset));
    return Bundle::LoadFromFile(path, offset);
}

template <typename T>
void ExpectRoundTrip(Bundle& bundle, const std::string& path, const std::string& data, std::string_view shortName) {
    SCOPED_TRACE(path);
    T* asset = bundle.LoadAsset<T>(path);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->typeName(), T::kTypeName);
    EXPECT_EQ(asset->shortTypeName(), shortName);
    EXPECT_EQ(asset->data(), data);
    // Lookup ignores case, yet the asset reports its path with the case it was packed with.
    EXPECT_EQ(asset->assetPath(), path);
}

TEST(BundleTest, EveryAssetTypeRoundTrips) {
    TempDir dir;
    BundleWriter w;
    // The explicit length is needed: built from the literal alone, the string would end at the
    // leading zero byte and be empty.
    std::string binary("\x00\x01\xff\r\n", 5);
    w.Add("Assets/LuaBundle/Main.lua.bytes", TextAsset::kTypeName, "print('hi')");
    w.Add("Assets/Data/blob.bin", RawAsset::kTypeName, binary);
    w.Add("Assets/UI/Panel.prefab", ObjectTemplateAsset::kTypeName, R"({"name":"Panel"})");
    w.Add("Assets/Scenes/Main.velde", SceneAsset::kTypeName, R"({"roots":[]})");
    w.Add("Assets/Audio/hit.wav", AudioClipAsset::kTypeName, "RIFF");
    w.Add("Assets/Tex/icon.png", TextureAsset::kTypeName, "\x89PNG");
    w.Add("Assets/Tex/icon_sprite.png", SpriteAsset::kTypeName, "sprite");
    w.Add("Assets/Mat/wall.mat", MaterialAsset::kTypeName, "mat");
    w.Add("Assets/Data/cfg.asset", DataAsset::kTypeName, "{}");
    // No data is still a valid entry and must load as an empty asset, not as null.
    w.Add("Assets/Empty.txt", TextAsset::kTypeName, "");
    auto b = WriteAndOpen(dir, w);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->name(), "b_ab");

    ExpectRoundTrip<TextAsset>(*b, "Assets/LuaBundle/Main.lua.bytes", "print('hi')", "TextAsset");
    ExpectRoundTrip<RawAsset>(*b, "Assets/Data/blob.bin", binary, "RawAsset");
    // Object templates decode into scene object trees; their own tests cover that.
    EXPECT_EQ(b->FindEntry("assets/ui/panel.prefab")->typeName, ObjectTemplateAsset::kTypeName);
    ExpectRoundTrip<SceneAsset>(*b, "Assets/Scenes/Main.velde", R"({"roots":[]})", "Scene");
    ExpectRoundTrip<AudioClipAsset>(*b, "Assets/Audio/hit.wav", "RIFF", "AudioClip");
    ExpectRoundTrip<TextureAsset>(*b, "Assets/Tex/icon.png", "\x89PNG", "Texture");
    ExpectRoundTrip<SpriteAsset>(*b, "Assets/Tex/icon_sprite.png", "sprite", "Sprite");
    ExpectRoundTrip<MaterialAsset>(*b, "Assets/Mat/wall.mat", "mat", "Material");
    ExpectRoundTrip<DataAsset>(*b, "Assets/Data/cfg.asset", "{}", "DataAsset");
    ExpectRoundTrip<TextAsset>(*b, "Assets/Empty.txt", "", "TextAsset");

    auto* text = b->LoadAsset<TextAsset>("assets/luabundle/main.lua.bytes");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->name(), "Main.lua");  // the file name without its last extension
    EXPECT_EQ(text->text(), text->bytes());
}

TEST(BundleTest, TableListsLowerCasedPathsAndScenesAsPacked) {
    BundleWriter w;
    // Backslashes are accepted both when adding and when looking up; the table lists forward
    // slashes.
    w.Add("Assets\\Scenes\\Town.velde", SceneAsset::kTypeName, "{}");
    w.Add("Assets/Scenes/Empty.velde", SceneAsset::kTypeName, "{}");
    w.Add("Assets/A.txt", TextAsset::kTypeName, "a");
    auto b = Bundle::LoadFromMemory(w.Build());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetAllAssetNames(),
              (std::vector<std::string>{"assets/a.txt", "assets/scenes/empty.velde", "assets/scenes/town.velde"}));
    EXPECT_EQ(b->GetAllScenePaths(),
              (std::vector<std::string>{"Assets/Scenes/Empty.velde", "Assets/Scenes/Town.velde"}));
    EXPECT_TRUE(b->Contains("ASSETS/a.TXT"));
    EXPECT_TRUE(b->Contains("assets\\scenes\\town.velde"));
    EXPECT_FALSE(b->Contains("assets/b.txt"));
}

TEST(BundleTest, TypeRequestsFollowTheRegistry) {
    BundleWriter w;
    w.Add("a.txt", TextAsset::kTypeName, "a");
    w.Add("raw.dat", RawAsset::kTypeName, "r");
    w.Add("t.png", TextureAsset::kTypeName, "px");
    w.Add("future.thing", "Velde.HologramClip", "h");  // written by a newer tool
    auto b = Bundle::LoadFromMemory(w.Build());
    ASSERT_TRUE(b);

    // resultType is the type of the object handed back, which can differ from the requested one:
    // raw.dat asked for as text yields a RawAsset. It stays empty where nothing is served.
    struct Case {
        const char* path;
        std::string_view requested;
        bool served;
        std::string_view resultType;
    } cases[] = {
        {"a.txt", TextAsset::kTypeName, true, TextAsset::kTypeName},
        {"a.txt", kAnyAssetType, true, TextAsset::kTypeName},
        {"a.txt", "", true, TextAsset::kTypeName},
        {"a.txt", TextureAsset::kTypeName, false, {}},
        {"raw.dat", TextAsset::kTypeName, true, RawAsset::kTypeName},  // raw bytes read like text
        {"t.png", SpriteAsset::kTypeName, true, SpriteAsset::kTypeName},
        {"t.png", TextureAsset::kTypeName, true, TextureAsset::kTypeName},
        {"t.png", TextAsset::kTypeName, false, {}},
        {"future.thing", kAnyAssetType, true, "Velde.HologramClip"},
        {"future.thing", "Velde.HologramClip", true, "Velde.HologramClip"},
        {"missing.txt", kAnyAssetType, false, {}},
    };
    LogCapture capture;
    // The rows share one bundle, so later rows can meet objects loaded by earlier ones: t.png is
    // served as a sprite first and as a texture after that.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " as " + std::string(c.requested));
        auto* asset = dynamic_cast<Asset*>(b->LoadAsset(c.path, c.requested));
        EXPECT_EQ(asset != nullptr, c.served);
        if (asset) {
            EXPECT_EQ(asset->typeName(), c.resultType);
        }
    }
    EXPECT_TRUE(capture.entries().empty()) << "a type mismatch or a missing asset is not an error";

    // A sprite made from a texture entry is its own object; the texture stays a texture.
    EXPECT_NE(b->LoadAsset("t.png", SpriteAsset::kTypeName), b->LoadAsset("t.png", TextureAsset::kTypeName));
    // The text request counts a.txt and raw.dat, since raw bytes serve as text. Without a type
    // there is one object per entry, so the sprite made from t.png adds nothing to the 4.
    EXPECT_EQ(b->LoadAllAssets(TextAsset::kTypeName).size(), 2u);
    EXPECT_EQ(b->LoadAllAssets().size(), 4u);
}

TEST(BundleTest, RegisteredDecoderTakesOverItsType) {
    // Derives from Object rather than Asset, so a decoder's result need not be an Asset; the load
    // below is therefore cast to Clip.
    struct Clip : Object {
        explicit Clip(int n) : Object("clip"), samples(n) {}
        int samples;
    };
    AssetTypeInfo info;
    info.fullName = "Velde.TestClip";
    info.baseName = std::string(kAnyAssetType);
    info.decoder = [](AssetSource& src) -> std::unique_ptr<Object> {
        // Null is the decoder's way to report failure; the bundle turns it into the error line
        // checked below.
        if (src.bytes.empty()) {
            return nullptr;
        }
        return std::make_unique<Clip>(int(src.bytes.size()));
    };
    // The registry is not tied to a bundle and nothing here takes the entry out again, so the type
    // name must not clash with one that another test uses.
    AssetTypeRegistry::Register(info);

    BundleWriter w;
    w.Add("a.clip", "Velde.TestClip", "1234");
    w.Add("empty.clip", "Velde.TestClip", "");
    auto b = Bundle::LoadFromMemory(w.Build(), "clips");
    ASSERT_TRUE(b);
    auto* clip = dynamic_cast<Clip*>(b->LoadAsset("a.clip", "Velde.TestClip"));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->samples, 4);

    LogCapture capture;
    EXPECT_EQ(b->LoadAsset("empty.clip", "Velde.TestClip"), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Error,
                                 "Failed to load empty.clip from bundle clips: cannot decode it as Velde.TestClip"));
}

TEST(BundleTest, BundleOwnsWhatItLoaded) {
    BundleWriter w;
    w.Add("a.txt", TextAsset::kTypeName, "a");
    w.Add("b.txt", TextAsset::kTypeName, "b");
    auto b = Bundle::LoadFromMemory(w.Build());
    ASSERT_TRUE(b);
    Ref<TextAsset> a = b->LoadAsset<TextAsset>("a.txt");
    EXPECT_EQ(a.get(), b->LoadAsset<TextAsset>("A.TXT")) << "a second load returns the same object";

    // Drops the table, so b.txt, which was not loaded yet, is out of reach, while `a` lives on
    // until the bundle itself is destroyed at the end of the test.
    b->Unload(false);
    EXPECT_TRUE(a) << "Unload(false) keeps loaded objects";
    EXPECT_EQ(a->text(), "a");
    EXPECT_EQ(b->LoadAsset("b.txt"), nullptr);
    EXPECT_FALSE(b->Contains("b.txt"));
    EXPECT_TRUE(b->GetAllAssetNames().empty());

    auto b2 = Bundle::LoadFromMemory(w.Build());
    Ref<TextAsset> a2 = b2->LoadAsset<TextAsset>("a.txt");
    Ref<Bundle> bundleRef = b2.get();
    b2->Unload(true);
    EXPECT_FALSE(a2) << "Unload(true) destroys loaded objects";
    b2.reset();
    EXPECT_FALSE(bundleRef);
    b.reset();
    EXPECT_FALSE(a);
}

TEST(BundleTest, OffsetFormOpensAtItsOffset) {
    TempDir dir;
    BundleWriter w;
    // The 300 bytes of data exceed each offset tried in the loop; the tiny bundle further down
    // covers a prefix longer than the bundle.
    w.Add("assets/a.txt", TextAsset::kTypeName, std::string(300, 'x'));
    for (uint64_t offset : {32u, 77u, 159u}) {
        SCOPED_TRACE(offset);
        auto b = WriteAndOpen(dir, w, offset);
        ASSERT_TRUE(b);
        auto* t = b->LoadAsset<TextAsset>("assets/a.txt");
        ASSERT_TRUE(t);
        EXPECT_EQ(t->text(), std::string(300, 'x'));
    }
    // A bundle smaller than its prefix still gets a full prefix.
    BundleWriter tiny;
    tiny.Add("t", TextAsset::kTypeName, "1");
    std::string plain = tiny.Build();
    ASSERT_LT(plain.size(), 159u);
    auto b = WriteAndOpen(dir, tiny, 159);
    ASSERT_TRUE(b);
    EXPECT_EQ(test::ReadFile(dir / "b_ab").size(), plain.size() + 159);
    EXPECT_EQ(b->LoadAsset<TextAsset>("t")->text(), "1");
}

TEST(BundleTest, WithOffsetPrefixCopiesTheFileStart) {
    EXPECT_EQ(WithOffsetPrefix("abcdef", 4), "abcdabcdef");
    // The prefix cycles through the input: 7 bytes of abc are abc, abc, a, and then the whole
    // input follows.
    EXPECT_EQ(WithOffsetPrefix("abc", 7), "abcabcaabc");
    EXPECT_EQ(WithOffsetPrefix("abc", 0), "abc");
}

TEST(BundleTest, WriterRejectsDuplicatesAndIsDeterministic) {
    LogCapture capture;
    BundleWriter a;
    EXPECT_TRUE(a.Add("Assets/X.txt", TextAsset::kTypeName, "1"));
    // Refused as a duplicate because paths compare without case. An empty path and an empty type
    // are refused too, which makes the 3 logged lines.
    EXPECT_FALSE(a.Add("assets/x.TXT", TextAsset::kTypeName, "2"));
    EXPECT_FALSE(a.Add("", TextAsset::kTypeName, "2"));
    EXPECT_FALSE(a.Add("y", "", "2"));
    EXPECT_EQ(capture.Count("Bundle entry"), 3u);
    a.Add("Assets/B.txt", TextAsset::kTypeName, "b");

    BundleWriter b;  // same entries, other order
    b.Add("Assets/B.txt", TextAsset::kTypeName, "b");
    b.Add("Assets/X.txt", TextAsset::kTypeName, "1");
    // `b` was given just the entries that `a` accepted, so equal bytes also show that the refused
    // ones left nothing behind.
    EXPECT_EQ(a.Build(), b.Build());
}

}  // namespace
}  // namespace velde
