// The boot: the permission callback, the application record kept in step with the
// installed version, the application root and its scripts, and the soft restart.
#include "tests/framework/app/boot_fixture.h"

#include "framework/audio/audio_manager.h"
#include "framework/base/util.h"
#include "framework/http/http_request_manager.h"
#include "framework/network/network_manager.h"
#include "framework/resource/object_manager.h"
#include "framework/resource/resource_manager.h"
#include "framework/resource/scene_load_manager.h"
#include "framework/resource/template_pool_manager.h"
#include "framework/scene/animator_manager.h"

#include "engine/host/host.h"

#include <algorithm>
#include <optional>

namespace velde::test {
namespace {

using Framework::App;

// Boot() stops stepping frames as soon as an App exists, and the test then follows kPackagedRecord
// through it: version "2.0" and sub_channel_id 7 come from that JSON. MainCalls() asks the script
// function Report for a counter that Main raises by one, so "1" means Main ran once, while "nil"
// would mean the script was loaded but Main was not called.
TEST_F(BootTest, BootsFromThePackagedRecordToTheScriptsMain) {
    Pack();
    MainEntry* entry = Boot();
    ASSERT_NE(entry, nullptr);
    App* app = App::Instance();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(entry->app(), app);
    EXPECT_EQ(app->sceneObject()->name(), "App");
    EXPECT_EQ(app->appInfo()->app_version, "2.0");
    EXPECT_EQ(app->appInfo()->sub_channel_id, 7);
    EXPECT_TRUE(app->GetNeedCheckPreHotUpdate());
    EXPECT_EQ(MainCalls(), "1") << "Main.lua ran from the script bundle and Main was called once";
    EXPECT_TRUE(log_.Contains(LogLevel::Info, "MainEntry cs awake!"));
    // The App can exist before the boot object has logged its start, so further frames are stepped
    // here. The result is not checked because the next line tests the same condition and reports
    // it.
    RunUntil([&] { return log_.Contains(LogLevel::Info, "MainEntry cs start!"); });
    EXPECT_TRUE(log_.Contains(LogLevel::Info, "MainEntry cs start!"));
    EXPECT_TRUE(std::filesystem::is_directory(LocalRoot() + "/assets"));
}

// Each row prepares the persistent directory as an earlier run would have left it, boots, and
// compares the files afterwards. With "2.0" packaged, a persisted "2.0" leaves everything alone,
// while a persisted "1.9" is overwritten by the packaged record and the installed bundle and
// update record are removed.
TEST_F(BootTest, ThePersistedRecordFollowsTheInstalledVersion) {
    struct Case {
        const char* what;
        std::optional<std::string> persisted;  // nullopt: first start
        bool installedContent;
        // Says whether both the configuration bundle and the update record exist after the boot.
        // It is false for a first start too, since nothing was installed there.
        bool contentKept;
        std::string persistedAfter;
        // Expected removal warnings, with {cfg} and {hot} standing for paths that are only known
        // once the temporary directories exist.
        std::vector<std::string> warnings;
    };
    // The channel name differs from the packaged "store" on purpose: if the boot rewrote the
    // record although the versions match, the file comparison would show it.
    const std::string same = R"({"app_version":"2.0","channel_name":"kept as written"})";
    const std::string older = R"({"app_version":"1.9"})";
    std::vector<Case> cases = {
        {"first start", std::nullopt, false, false, kPackagedRecord, {}},
        {"same version", same, true, true, same, {}},
        {"version changed", older, true, false, kPackagedRecord, {}},
        {"version changed, nothing installed", older, false, false, kPackagedRecord,
         {"RemovePersidentPathFile, Not exist:{cfg}", "RemovePersidentPathFile, Not exist:{hot}"}},
    };
    // One packing serves all rows because they share the packaged record. It has to come before
    // the loop, as Persist() copies the configuration bundle out of the packed tree.
    Pack();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one persistent directory, so what the previous row left must go first.
        // Persist() also relies on this, because copy_file fails when its target already exists.
        std::filesystem::remove_all(LocalRoot());
        if (c.persisted) Persist(*c.persisted, c.installedContent);
        log_.Clear();
        Framework::PathHelper::Reset();
        // Each case is a process of its own: one boot object per run.
        SceneObject* goBoot = SceneObject::Create("MainEntry");
        goBoot->AddComponent<MainEntry>()->SDKPerssionFinishCallBack();
        ASSERT_TRUE(RunUntil([] { return App::Instance() != nullptr; }));

        EXPECT_EQ(ReadFile(PersistedRecord()), c.persistedAfter);
        EXPECT_EQ(std::filesystem::exists(LocalConfigBundle()), c.contentKept);
        EXPECT_EQ(std::filesystem::exists(HotUpdateRecord()), c.contentKept);
        // Counting the common prefix catches a removal warning that no row expects. When the
        // version changed and both files were there the count is 0; with nothing installed it is
        // 2, one for each file.
        size_t removals = log_.Count("RemovePersidentPathFile");
        EXPECT_EQ(removals, c.warnings.size());
        // Taken by value because the placeholder is replaced in place.
        for (std::string warning : c.warnings) {
            // Both placeholders are five characters long, so one length fits either. The arguments
            // are evaluated before replace() changes the string, so the search for {cfg} still
            // sees the placeholder.
            warning.replace(warning.find('{'), 5, warning.find("{cfg}") != std::string::npos ? LocalConfigBundle()
                                                                                              : HotUpdateRecord());
            EXPECT_TRUE(log_.Contains(LogLevel::Warning, warning)) << warning;
        }
        // Both objects must go before the next row: its wait ends as soon as App::Instance() is
        // set, and a leftover App would end it at once, before the new boot had done its work.
        DestroyImmediate(goBoot);
        DestroyImmediate(App::Instance()->sceneObject());
    }
}

// The first three rows make the packaged record unusable, and the persisted file then stays as it
// was. In the last row the persisted file is the broken one and is replaced by the packaged
// record. Unlike a version change, neither case removes installed content, since there are no two
// versions to compare.
TEST_F(BootTest, UnusableRecordsBootOnWithAWarningAndDeleteNothing) {
    struct Case {
        const char* what;
        std::string packaged;  // empty: missing
        std::string persisted;
        // The version the App reports. It is empty when the packaged record is unusable: the "1.9"
        // in the persisted file does not step in for it.
        std::string appVersion;
        std::string persistedAfter;
        std::string warning;
    };
    const std::string older = R"({"app_version":"1.9"})";
    std::vector<Case> cases = {
        {"packaged record missing", "", older, "", older, "MainEntry: packaged app_info.json unusable"},
        {"packaged record malformed", "{\"app_version\":", older, "", older, "MainEntry: packaged app_info.json unusable"},
        {"packaged record not an object", "[\"2.0\"]", older, "", older, "MainEntry: packaged app_info.json unusable"},
        {"persisted record malformed", kPackagedRecord, "\x01garbage", "2.0", kPackagedRecord,
         "MainEntry: persisted app_info.json unusable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Packed anew for each row because the packaged record differs; an empty text makes Pack()
        // leave the file out. This must precede Persist(), which copies the configuration bundle
        // from the new tree.
        Pack(c.packaged);
        std::filesystem::remove_all(LocalRoot());
        Persist(c.persisted, true);
        log_.Clear();
        SceneObject* goBoot = SceneObject::Create("MainEntry");
        goBoot->AddComponent<MainEntry>()->SDKPerssionFinishCallBack();
        ASSERT_TRUE(RunUntil([] { return App::Instance() != nullptr; }));

        EXPECT_EQ(App::Instance()->appInfo()->app_version, c.appVersion);
        EXPECT_EQ(log_.Count(c.warning), 1u);
        EXPECT_EQ(ReadFile(PersistedRecord()), c.persistedAfter);
        EXPECT_TRUE(std::filesystem::exists(LocalConfigBundle())) << "installed content is never deleted for it";
        EXPECT_TRUE(std::filesystem::exists(HotUpdateRecord()));
        EXPECT_EQ(MainCalls(), "1") << "the game starts";
        DestroyImmediate(goBoot);
        DestroyImmediate(App::Instance()->sceneObject());
    }
}

TEST_F(BootTest, ThePermissionCallbackStartsTheLoadOnceWhicheverComesFirst) {
    Pack();
    // Before the creation hook: the hook starts the load.
    SceneObject* goBoot = SceneObject::Create("MainEntry");
    // Deactivated before the component is added, so that the creation hook waits until
    // SetActive(true) and the callback can arrive ahead of it.
    goBoot->SetActive(false);
    MainEntry* entry = goBoot->AddComponent<MainEntry>();
    entry->SDKPerssionFinishCallBack();
    for (int i = 0; i < 5; ++i) engine_.RunFrame();
    EXPECT_EQ(App::Instance(), nullptr) << "no load before the creation hook";
    goBoot->SetActive(true);
    ASSERT_TRUE(RunUntil([] { return App::Instance() != nullptr; }));
    App* first = App::Instance();

    // The platform calling again does not build a second App.
    entry->SDKPerssionFinishCallBack();
    // The load is also requested directly, past the callback. The 20 frames that follow, 0.4 s of
    // clock, give a second load time to show itself as another App or another read of the
    // configuration.
    entry->LoadAppInfoJsonBeforeInitAsync();
    RunFrames(20);
    EXPECT_EQ(App::Instance(), first);
    EXPECT_EQ(log_.Count("cfg_bundle_ab.cfg"), 1u) << "one resource manager read the configuration";
    EXPECT_EQ(MainCalls(), "1");
}

TEST_F(BootTest, ReInitialisationBuildsANewAppAndDropsTheKeptList) {
    Pack();
    MainEntry* entry = Boot();
    ASSERT_TRUE(entry);
    App* first = App::Instance();
    // A Ref turns false once its object is destroyed, so it can be tested after the restart, when
    // the raw pointers to the old objects may no longer be used.
    Ref<App> oldApp(first);
    Ref<Framework::ResourceManager> oldResources(first->resourceManager());
    Ref<SceneObject> oldUIRoot(SceneObject::Find("UIRoot"));
    SceneObject* listed = SceneObject::Create("Listed");
    first->AddDontDestroyOnLoad(listed);
    Ref<SceneObject> listedRef(listed);
    // The counterpart to "Listed": this object is kept across scene loads by the engine but is not
    // entered in the App's own list. The restart is expected to destroy the first and spare the
    // second.
    SceneObject* survivor = SceneObject::Create("Survivor");
    DontDestroyOnLoad(survivor);
    Ref<SceneObject> survivorRef(survivor);
    // Held across the restart so that its retain count can still be read once the resource manager
    // that loaded it is gone.
    auto cached = first->resourceManager()->LoadAssetByPath("assets/luabundle/Main.lua.bytes", "Velde.TextAsset");
    ASSERT_TRUE(cached);

    // A scene change in between: the boot object, the App and the kept objects stay.
    if (!SceneManager::HasScene("Elsewhere")) SceneManager::RegisterScene("Elsewhere", [](Scene&) {});
    ASSERT_TRUE(SceneManager::LoadScene("Elsewhere"));
    RunFrames(2);
    ASSERT_NE(SceneObject::Find("MainEntry"), nullptr);

    Framework::Util::AppReInitGame(false);
    // Both halves are needed. App::Instance() alone is already true for the old App, and !oldApp
    // alone would stop in the gap before the new one is built.
    ASSERT_TRUE(RunUntil([&] { return !oldApp && App::Instance(); }));
    App* second = App::Instance();
    EXPECT_FALSE(oldResources) << "the managers died with the old App object";
    EXPECT_NE(second->resourceManager(), nullptr);
    EXPECT_EQ(entry->app(), second);
    EXPECT_FALSE(second->GetNeedCheckPreHotUpdate()) << "the flag given to ReInitGame";
    EXPECT_EQ(second->appInfo(), entry->appInfo()) << "the record of the first boot is reused";
    EXPECT_EQ(cached->GetRetainCount(), 0) << "every cached asset was released";
    EXPECT_FALSE(listedRef) << "objects of the kept list are destroyed";
    EXPECT_FALSE(oldUIRoot);
    EXPECT_NE(SceneObject::Find("UIRoot"), nullptr) << "the new App made its own";
    EXPECT_TRUE(survivorRef) << "kept across scene loads but never listed";
    EXPECT_EQ(MainCalls(), "1") << "a fresh Lua state ran Main";
}

// With an interval of 1 s the restart runs as wait, destroy, wait, build. The test looks at the
// App in each of these stages, then removes the App during the first wait of another restart.
TEST_F(BootTest, ReInitialisationWaitsTwiceAndStopsWhenTheAppIsGone) {
    Pack();
    MainEntry* entry = Boot();
    ASSERT_TRUE(entry);
    App* first = App::Instance();
    Ref<App> oldApp(first);
    entry->_reInitInterval = 1.0f;
    entry->ReInitGame(true);
    RunFrames(45);  // 0.9 s
    EXPECT_TRUE(oldApp) << "still within the first wait";
    ASSERT_TRUE(RunUntil([&] { return !oldApp.get(); }));
    // RunUntil stopped on the first frame that found the old App gone, so an App here would mean
    // that destroying and building were not separated by a wait.
    EXPECT_EQ(App::Instance(), nullptr) << "nothing during the second wait";
    ASSERT_TRUE(RunUntil([] { return App::Instance() != nullptr; }));

    // Without an App to tear down, the re-initialisation ends after its first wait.
    App* second = App::Instance();
    entry->ReInitGame(true);
    DestroyImmediate(second->sceneObject());
    // 200 frames of 20 ms are 4 s, well past two waits of 1 s, so a restart that carried on would
    // have built its App by now.
    RunFrames(200);
    EXPECT_EQ(App::Instance(), nullptr);
}

TEST_F(BootTest, AppAttachesItsManagersInOrderAndOwnsItsKeptList) {
    Pack();
    ASSERT_TRUE(Boot());
    App* app = App::Instance();
    std::vector<Component*> parts = app->sceneObject()->GetComponents<Component>();
    // Gives a component's position among all those on the App's object. Only relative positions
    // are compared below, so other components may stand in between.
    auto index = [&](const Component* c) {
        return std::find(parts.begin(), parts.end(), c) - parts.begin();
    };
    // The managers that exist so far, in the order they must be attached; the script
    // bridge comes last.
    std::vector<const Component*> order = {app,
                                           app->resourceManager(),
                                           app->objectManager(),
                                           app->templatePoolManager(),
                                           app->animatorManager(),
                                           app->networkManager(),
                                           app->sceneLoadManager(),
                                           app->audioManager(),
                                           app->httpRequestManager(),
                                           app->luaAgent()};
    for (size_t i = 1; i < order.size(); ++i) {
        ASSERT_NE(order[i], nullptr) << i;
        EXPECT_LT(index(order[i - 1]), index(order[i])) << i;
    }

    // The audio player's objects (made by the audio manager), then the UI root.
    SceneObject* audioRoot = SceneObject::Find("AudioPlayer");
    SceneObject* uiRoot = SceneObject::Find("UIRoot");
    ASSERT_NE(audioRoot, nullptr);
    ASSERT_NE(uiRoot, nullptr);
    // These two entries are the baseline for the counts below: adding A twice and B once gives 2 +
    // 2 = 4, and removing B gives 3.
    ASSERT_EQ(app->dontDestroyGoList().size(), 2u);
    EXPECT_EQ(app->dontDestroyGoList()[0].get(), audioRoot);
    EXPECT_EQ(app->dontDestroyGoList()[1].get(), uiRoot);

    SceneObject* a = SceneObject::Create("A");
    SceneObject* b = SceneObject::Create("B");
    app->AddDontDestroyOnLoad(a);
    app->AddDontDestroyOnLoad(a);
    app->AddDontDestroyOnLoad(b);
    EXPECT_EQ(app->dontDestroyGoList().size(), 4u) << "the same object twice keeps one entry";
    app->RemoveDontDestroyGoFromList(b);
    EXPECT_EQ(app->dontDestroyGoList().size(), 3u);
    Ref<SceneObject> aRef(a), bRef(b);
    // The Refs are read only after a full frame, so a destruction carried out at the end of the
    // frame counts as well.
    app->DeleteDontDestroyGoList();
    engine_.RunFrame();
    EXPECT_TRUE(app->dontDestroyGoList().empty());
    EXPECT_FALSE(aRef);
    EXPECT_TRUE(bRef) << "removed from the list, left alone";
}

// The App is attached by hand and there is no MainEntry to rebuild it. The request must therefore
// leave the App in place, which is checked after 50 frames, 1 s of clock.
TEST_F(BootTest, AppReInitGameWithoutABootObjectDoesNothing) {
    Pack();
    SceneObject* go = SceneObject::Create("App");
    App* app = go->AddComponent<App>();
    app->ReInitGame(true);
    RunFrames(50);
    EXPECT_EQ(App::Instance(), app);
}

}  // namespace
}  // namespace velde::test

namespace velde::test {
namespace {

// What `velde run --packaged DIR` does, on a real clock and with content workers: the boot
// scene, the permission callback, the App, the scripts, and a quit from Main.
TEST(HostBootTest, RunningAPackagedDirectoryBootsToMainAndQuits) {
    TempDir project, packaged, persistent;
    project.Write("app_info.json", kPackagedRecord);
    // Main reads the version through the App binding and prints it, so "booted 2.0" in the log
    // shows that the record reached the scripts. The quit request then comes from the script
    // itself.
    project.Write("Assets/Lua/Main.lua",
                  "function Main() print('booted ' .. App.Instance.appInfo.app_version) Util.ApplicationQuit() end\n");
    velde::pack::PackOptions pack;
    pack.project = project.path();
    pack.out = packaged.path();
    ASSERT_TRUE(velde::pack::PackProject(pack).has_value());

    LogCapture log;
    HostOptions options;
    options.packagedDir = packaged.str();
    options.persistentDir = persistent.str();
    options.frames = 600;
    options.fps = 0;
    // A failed ASSERT_NE returns only from this callback, not from the test, so the checks after
    // RunHost still run.
    int code = RunHost(options, [](Engine&) { ASSERT_NE(Framework::BootFramework(2), nullptr); });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "MainEntry cs awake!"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "booted 2.0"));
    EXPECT_EQ(ReadFile(persistent / "resources/app_info.json"), kPackagedRecord);
    EXPECT_EQ(Framework::App::Instance(), nullptr) << "the App went with the engine";
    EXPECT_EQ(DefaultContentWorkers(), nullptr) << "and so did the boot object's content workers";
}

}  // namespace
}  // namespace velde::test
