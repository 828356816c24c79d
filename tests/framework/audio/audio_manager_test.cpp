// The audio manager and its native player over packed clips, on the manual clock.
#include "tests/framework/audio/audio_fixture.h"

#include "framework/app/app.h"

#include "engine/audio/audio_clip.h"
#include "engine/core/scene_object.h"

#include <algorithm>

namespace velde::test {
namespace {

using Keys = std::vector<int32_t>;

TEST_F(AudioManagerTest, ThePlayerBuildsItsKeptObjectsAndSources) {
    ASSERT_TRUE(player_);
    SceneObject* root = player_->audioRoot();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), "AudioPlayer");
    const auto& kept = app_->dontDestroyGoList();
    EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const auto& r) { return r.get() == root; }));
    // The lookup is tested before its result is followed, so a missing ShortPlayer fails the
    // assertion below instead of crashing the test.
    SceneObject* shorts = root->transform()->Find("ShortPlayer") ? root->transform()->Find("ShortPlayer")->sceneObject() : nullptr;
    ASSERT_TRUE(shorts);
    EXPECT_EQ(shorts->GetComponents<AudioSource>().size(), 7u);
    // Key 0 marks a slot that was not used yet or was stopped. Keys(7, 0) is seven zeros, while
    // the braces in Keys{2} further down make a list with the one element 2.
    EXPECT_EQ(player_->shortAudioKeyList(), Keys(7, 0));
    ASSERT_TRUE(player_->bgmPlayer());
    EXPECT_EQ(player_->bgmPlayer()->sceneObject()->name(), "BgmPlayer");
    EXPECT_TRUE(player_->bgmPlayer()->loop);
    for (size_t i = 0; i < 7; ++i) EXPECT_FALSE(ShortSource(i)->loop);
    EXPECT_EQ(audio_->BgmVolume(), 1.0f);
    EXPECT_EQ(audio_->ShortVolume(), 1.0f);
    EXPECT_FALSE(audio_->Mute());
    EXPECT_EQ(Framework::Services::Current().audioManager.get(), audio_);
}

TEST_F(AudioManagerTest, PlayKeysStartAtTwoAndMusicAndShortSoundsShareTheCounter) {
    Keys keys;
    auto note = [&](int32_t key) { keys.push_back(key); };
    audio_->PlayShort(kHit, false, note);
    // Each request is awaited before the next is made, because a key is given when the load
    // completes and not when the play is asked for. That makes 2, 3, 4 follow the order of the
    // calls.
    ASSERT_TRUE(RunUntil([&] { return keys.size() == 1; }));
    audio_->PlayBgm(kTheme, note);
    ASSERT_TRUE(RunUntil([&] { return keys.size() == 2; }));
    audio_->PlayShort(kBlip, true, note);
    ASSERT_TRUE(RunUntil([&] { return keys.size() == 3; }));
    EXPECT_EQ(keys, (Keys{2, 3, 4}));
    EXPECT_EQ(player_->bgmAudioKey(), 3);
    EXPECT_EQ(player_->shortAudioKeyList(), (Keys{2, 4, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(ShortSource(1)->loop);
    EXPECT_TRUE(player_->bgmPlayer()->isPlaying());
    EXPECT_EQ(player_->bgmPlayer()->clip()->name(), "theme");
    EXPECT_EQ(player_->bgmPlayer()->clip()->loadType(), AudioClipLoadType::Streaming) << "as velde_pack.json says";

    // StopShort finds the slot by its key. Key 2 sits in slot 0, so that slot goes back to 0 while
    // the blip with key 4 plays on in slot 1.
    audio_->StopShort(2);
    EXPECT_FALSE(ShortSource(0)->isPlaying());
    EXPECT_TRUE(ShortSource(1)->isPlaying());
    EXPECT_EQ(player_->shortAudioKeyList(), (Keys{0, 4, 0, 0, 0, 0, 0}));
    audio_->StopAllAudio();
    EXPECT_EQ(ShortsPlaying(), 0u);
    EXPECT_FALSE(player_->bgmPlayer()->isPlaying());
    EXPECT_EQ(player_->shortAudioKeyList(), Keys(7, 0));
    EXPECT_EQ(player_->bgmAudioKey(), 3) << "StopAllAudio leaves the music key";
    audio_->StopBgm();
    EXPECT_EQ(player_->bgmAudioKey(), 0);
}

TEST_F(AudioManagerTest, TheEighthShortSoundIsDroppedButGetsItsKey) {
    Keys keys;
    // The clock stands still while the eight clips load, so no sound ends and frees its slot.
    // Eight sounds for seven slots leave exactly one over.
    for (int i = 0; i < 8; ++i) audio_->PlayShort(kHit, false, [&](int32_t key) { keys.push_back(key); });
    ASSERT_TRUE(RunUntil([&] { return keys.size() == 8; }));
    // The test does not rely on the order in which the requests complete, so it compares sorted
    // keys; set_difference below also needs both ranges sorted. What it leaves is the key that was
    // reported but stored in no slot.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (Keys{2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(ShortsPlaying(), 7u);
    Keys stored = player_->shortAudioKeyList();
    std::sort(stored.begin(), stored.end());
    Keys dropped;
    std::set_difference(keys.begin(), keys.end(), stored.begin(), stored.end(), std::back_inserter(dropped));
    ASSERT_EQ(dropped.size(), 1u);
    audio_->StopShort(dropped[0]);
    EXPECT_EQ(ShortsPlaying(), 7u) << "the dropped key stops nothing";
    EXPECT_EQ(player_->audioKey(), 9);
}

TEST_F(AudioManagerTest, AShortSoundStopsPlayingAtTheClipsLengthAndKeepsItsKey) {
    int32_t key = 0;
    audio_->PlayShort(kHit, false, [&](int32_t k) { key = k; });
    ASSERT_TRUE(RunUntil([&] { return key != 0; }));
    ASSERT_TRUE(ShortSource(0)->isPlaying());
    // 49 frames of 10 ms leave the 0.5 s clip one frame short of its end, and the next frame
    // brings it exactly there.
    Step(0.49);
    EXPECT_TRUE(ShortSource(0)->isPlaying());
    Step(0.01);
    EXPECT_FALSE(ShortSource(0)->isPlaying());
    EXPECT_EQ(player_->shortAudioKeyList()[0], key) << "kept until the slot is reused";
    // No callback is passed, so the change of the slot's key shows that the blip has started. The
    // slot is taken although its old key is not 0: what makes it free is that its source no longer
    // plays.
    audio_->PlayShort(kBlip, false, {});
    ASSERT_TRUE(RunUntil([&] { return player_->shortAudioKeyList()[0] != key; }));
    EXPECT_EQ(player_->shortAudioKeyList()[0], key + 1) << "the ended slot is the first free one";
}

TEST_F(AudioManagerTest, OfTwoMusicRequestsInOneFrameOnlyTheLastPlaysAndNotifies) {
    Keys first, second;
    audio_->PlayBgm(kTheme, [&](int32_t k) { first.push_back(k); });
    audio_->PlayBgm(kHit, [&](int32_t k) { second.push_back(k); });
    ASSERT_TRUE(RunUntil([&] { return !second.empty(); }));
    // Twenty more frames give the replaced theme request time to finish, so that a late callback
    // would show up in first.
    Step(0.2);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, Keys{2});
    // The replaced request took no number from the counter, which still stands at the key of the
    // second.
    EXPECT_EQ(player_->audioKey(), 2);
    EXPECT_EQ(player_->bgmPlayer()->clip()->name(), "hit");
    EXPECT_TRUE(player_->bgmPlayer()->isPlaying());
    EXPECT_FALSE(player_->bgmLoading());

    // Again with both clips in the resource manager's cache: their requests are done at once,
    // and still the first is cancelled.
    first.clear();
    second.clear();
    audio_->PlayBgm(kHit, [&](int32_t k) { first.push_back(k); });
    audio_->PlayBgm(kTheme, [&](int32_t k) { second.push_back(k); });
    EXPECT_TRUE(second.empty()) << "completes on a later frame";
    ASSERT_TRUE(RunUntil([&] { return !second.empty(); }));
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, Keys{3});
    EXPECT_EQ(player_->bgmPlayer()->clip()->name(), "theme");
}

// StopBgm does not cancel a request that is still loading. The pending theme therefore starts
// afterwards and gets the first key, 2.
TEST_F(AudioManagerTest, StoppingTheMusicWhileItLoadsStillPlaysItWhenLoaded) {
    bool notified = false;
    audio_->PlayBgm(kTheme, [&](int32_t) { notified = true; });
    EXPECT_TRUE(player_->bgmLoading());
    audio_->StopBgm();
    ASSERT_TRUE(RunUntil([&] { return notified; }));
    EXPECT_TRUE(player_->bgmPlayer()->isPlaying());
    EXPECT_EQ(player_->bgmAudioKey(), 2);
    // 1.5 s is longer than the 1 s theme, so without looping it would have ended by now.
    Step(1.5);
    EXPECT_TRUE(player_->bgmPlayer()->isPlaying()) << "music loops";
}

TEST_F(AudioManagerTest, VolumesMuteAndPauseReachThePlayingSources) {
    int notified = 0;
    audio_->PlayBgm(kTheme, [&](int32_t) { ++notified; });
    audio_->PlayShort(kHit, false, [&](int32_t) { ++notified; });
    ASSERT_TRUE(RunUntil([&] { return notified == 2; }));
    audio_->SetShortVolume(0.25f);
    audio_->SetBgmVolume(0.5f);
    EXPECT_FLOAT_EQ(ShortSource(0)->volume(), 0.25f) << "the playing sound";
    // Slot 6 has played nothing: the volume goes to idle sources as well.
    EXPECT_FLOAT_EQ(ShortSource(6)->volume(), 0.25f);
    EXPECT_FLOAT_EQ(player_->bgmPlayer()->volume(), 0.5f);
    EXPECT_FLOAT_EQ(audio_->ShortVolume(), 0.25f);
    audio_->SetMute(true);
    EXPECT_TRUE(player_->bgmPlayer()->mute);
    for (size_t i = 0; i < 7; ++i) EXPECT_TRUE(ShortSource(i)->mute);
    EXPECT_TRUE(audio_->Mute());

    audio_->Pause();
    EXPECT_FALSE(ShortSource(0)->isPlaying());
    EXPECT_FALSE(player_->bgmPlayer()->isPlaying());
    // One second is twice the length of the hit. If time ran on during the pause, the sound would
    // be over and would not be playing after UnPause.
    Step(1.0);
    audio_->UnPause();
    EXPECT_TRUE(ShortSource(0)->isPlaying()) << "paused time does not count";
    EXPECT_TRUE(player_->bgmPlayer()->isPlaying());
    // No time was stepped before the pause, so the whole 0.5 s was still left to play.
    Step(0.5);
    EXPECT_FALSE(ShortSource(0)->isPlaying());
}

TEST_F(AudioManagerTest, PreloadsRunFiveChainsPerCallOverOneSharedQueue) {
    std::vector<std::string> twelve, three;
    for (int i = 0; i < 12; ++i) twelve.push_back(PreloadPath(i));
    for (int i = 12; i < 15; ++i) three.push_back(PreloadPath(i));
    Keys completions;
    audio_->PreLoadAudios(&twelve, [&](int32_t loaded) { completions.push_back(loaded); });
    EXPECT_EQ(player_->preLoadsRunning(), 5);
    EXPECT_EQ(player_->preLoadQueueCount(), 7u);
    int most = 0;
    ASSERT_TRUE(RunUntil([&] {
        // The maximum is taken at each check of the condition, while finished loads hand over to
        // queued ones. Looking at the count only after the wait would miss a sixth load that ran
        // for a short time.
        most = std::max(most, player_->preLoadsRunning());
        return player_->preLoadQueueCount() == 0;
    }));
    EXPECT_EQ(most, 5) << "each completion starts one more, never more than five at once";
    // The queue is empty once the last path has been taken, not once it has loaded, so some loads
    // are still running. The second call has to come in this window to overlap with the first.
    const int running = player_->preLoadsRunning();
    ASSERT_GT(running, 0) << "the last paths are still loading";
    audio_->PreLoadAudios(&three, [&](int32_t loaded) { completions.push_back(loaded); });
    EXPECT_EQ(player_->preLoadsRunning(), running + 3) << "the second call adds up to three chains";
    EXPECT_EQ(player_->preLoadQueueCount(), 0u);
    ASSERT_TRUE(RunUntil([&] { return player_->preLoadsRunning() == 0; }));
    // 15 is 12 + 3: the loaded count runs over both calls, so each handler gets the total and not
    // the number of its own paths.
    EXPECT_EQ(completions, (Keys{15, 15})) << "both handlers, once the queue is drained";
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(app_->resourceManager()->GetAssetFromCache(PreloadPath(i), AudioClip::kTypeName)) << i;

    audio_->PreLoadAudios(nullptr, [&](int32_t) { completions.push_back(-1); });
    EXPECT_EQ(completions.size(), 2u) << "a null array does nothing";
}

TEST_F(AudioManagerTest, UnloadingUnusedAssetsLeavesPlayingSoundsAndTheMusic) {
    int notified = 0;
    audio_->PlayShort(kHit, false, [&](int32_t) { ++notified; });
    // The hit is awaited first so that it takes slot 0 and the blip slot 1, which the checks below
    // rely on.
    ASSERT_TRUE(RunUntil([&] { return notified == 1; }));
    audio_->PlayShort(kBlip, false, [&](int32_t) { ++notified; });
    audio_->PlayBgm(kTheme, [&](int32_t) { ++notified; });
    ASSERT_TRUE(RunUntil([&] { return notified == 3; }));
    Step(0.2);  // the blip has ended
    ASSERT_FALSE(ShortSource(1)->isPlaying());
    // Taken now because the unload clears the source's clip; through this pointer the test can
    // still read the load state afterwards.
    AudioClip* blip = ShortSource(1)->clip();
    ASSERT_TRUE(blip);
    audio_->UnloadUnusedAssets();
    EXPECT_EQ(ShortSource(1)->clip(), nullptr);
    EXPECT_EQ(blip->loadState(), AudioDataLoadState::Unloaded);
    EXPECT_TRUE(ShortSource(0)->isPlaying());
    EXPECT_EQ(ShortSource(0)->clip()->loadState(), AudioDataLoadState::Loaded);
    EXPECT_TRUE(player_->bgmPlayer()->isPlaying());
    EXPECT_TRUE(player_->bgmPlayer()->clip());

    // A clip whose data was unloaded loads it again when played.
    audio_->PlayShort(kBlip, false, [&](int32_t) { ++notified; });
    ASSERT_TRUE(RunUntil([&] { return notified == 4; }));
    EXPECT_TRUE(ShortSource(1)->isPlaying());
    EXPECT_EQ(blip->loadState(), AudioDataLoadState::Loaded);
}

TEST_F(AudioManagerTest, ClipsThatCannotLoadPlayNothingButStillReportTheirKeys) {
    Keys keys;
    auto note = [&](int32_t key) { keys.push_back(key); };
    audio_->PlayShort(kBroken, false, note);
    audio_->PlayShort("Assets/Audio/missing.wav", false, note);
    audio_->PlayBgm(kBroken, note);
    ASSERT_TRUE(RunUntil([&] { return keys.size() == 3; }));
    // A load that fails still uses up a key, unlike a music request that was replaced.
    EXPECT_EQ(keys, (Keys{2, 3, 4}));
    EXPECT_EQ(ShortsPlaying(), 0u);
    EXPECT_FALSE(player_->bgmPlayer()->isPlaying());
    EXPECT_EQ(player_->bgmPlayer()->clip(), nullptr);
    EXPECT_EQ(log_.Count("Audio clip Assets/Audio/broken.wav cannot be decoded: "), 2u) << "one line per load";
    // The channels still work.
    audio_->PlayShort(kHit, false, note);
    ASSERT_TRUE(RunUntil([&] { return keys.size() == 4; }));
    EXPECT_EQ(ShortsPlaying(), 1u);
}

TEST_F(AudioManagerTest, LoadsThatCompleteAfterDisposeDoNothing) {
    bool notified = false;
    audio_->PlayShort(kHit, false, [&](int32_t) { notified = true; });
    audio_->PlayBgm(kTheme, [&](int32_t) { notified = true; });
    // A Ref reads as false once its object is destroyed, so it shows below whether Dispose took
    // the objects with it.
    auto root = Ref<SceneObject>(player_->audioRoot());
    audio_->Dispose();
    EXPECT_EQ(audio_->audioPlayer(), nullptr);
    Step(0.5);
    EXPECT_FALSE(notified);
    EXPECT_TRUE(root) << "the objects go with the application root's kept list";
    audio_->PlayShort(kHit, false, [&](int32_t) { notified = true; });
    // With no player left the getter answers 0 and not the initial 1, and the PlayShort above ends
    // without a callback.
    EXPECT_EQ(audio_->BgmVolume(), 0.0f);
    Step(0.1);
    EXPECT_FALSE(notified);
}

TEST_F(AudioManagerTest, TheMiniGamePlayerKeepsItsOwnValuesApartFromTheManagers) {
    // The test keeps its own reference, so it can still examine the player after the manager has
    // been disposed.
    auto mini = std::make_shared<MiniGameAudioPlayer>();
    audio_->SetAudioPlayer(mini);
    EXPECT_EQ(mini->audioManager(), audio_);
    audio_->SetBgmVolume(0.3f);
    audio_->SetMute(true);
    EXPECT_FLOAT_EQ(audio_->BgmVolume(), 0.3f);
    EXPECT_TRUE(audio_->Mute());
    EXPECT_FLOAT_EQ(mini->BgmVolume(), 1.0f) << "its own property is not the one the manager uses";
    EXPECT_FALSE(mini->Mute());
    bool notified = false;
    audio_->PlayShort(kHit, false, [&](int32_t) { notified = true; });
    Step(0.1);
    EXPECT_FALSE(notified);
    audio_->Dispose();
    EXPECT_TRUE(mini->isDestroyed());
    EXPECT_EQ(mini->audioManager(), nullptr);
}

}  // namespace
}  // namespace velde::test
