// Particle systems on the manual clock: emission over time, rate changes, prewarm, stop and
// bursts, and particles in the picture.

#include "tests/engine/render/render_fixture.h"

#include "engine/render/particle_system.h"

namespace velde::test {
namespace {

class ParticleTest : public RenderTest {
protected:
    ParticleSystem* MakeSystem(float rate, float lifetime, bool prewarm = false) {
        auto* ps = SceneObject::Create("Particles")->AddComponent<ParticleSystem>();
        ps->SetEmissionRateOverTime(rate);
        ps->startLifetime = lifetime;
        ps->prewarm = prewarm;
        return ps;
    }
    void Step(double seconds, int frames) {
        for (int i = 0; i < frames; ++i) {
            clock_->Advance(seconds / frames);
            engine_.RunFrame();
        }
    }
};

TEST_F(ParticleTest, EmitsAtItsRateAndParticlesLiveTheirLifetime) {
    engine_.RunFrame();  // time 0
    ParticleSystem* ps = MakeSystem(10, 2);
    engine_.RunFrame();  // Start: plays from now
    EXPECT_TRUE(ps->isPlaying());
    Step(1.0, 10);
    EXPECT_EQ(ps->particleCount(), 11);  // at 0, 0.1, ..., 1.0
    Step(3.0, 30);
    EXPECT_EQ(ps->particleCount(), 20);  // a steady state of rate x lifetime
    // Half the rate from now: the older particles keep their times.
    ps->SetEmissionRateOverTime(5);
    EXPECT_EQ(ps->particleCount(), 20);
    Step(2.0, 20);
    EXPECT_EQ(ps->particleCount(), 10);
    EXPECT_FLOAT_EQ(ps->emissionRateOverTime(), 5.0f);
    // Stopping ends emission; the particles die out.
    ps->Stop();
    Step(1.0, 10);
    EXPECT_EQ(ps->particleCount(), 5);
    Step(1.5, 10);
    EXPECT_EQ(ps->particleCount(), 0);
    ps->Emit(3);
    EXPECT_EQ(ps->particleCount(), 3);
    ps->SetEmissionRateOverTime(0);
    ps->Play();
    Step(1.0, 4);
    EXPECT_EQ(ps->particleCount(), 3);  // bursts only: the rate is 0
}

TEST_F(ParticleTest, APrewarmedSystemLooksTheSameWheneverItStarted) {
    Step(7.3, 5);
    ParticleSystem* early = MakeSystem(8, 1.5f, true);
    engine_.RunFrame();
    Step(4.1, 3);
    ParticleSystem* late = MakeSystem(8, 1.5f, true);
    engine_.RunFrame();
    const auto a = early->GetParticles(), b = late->GetParticles();
    ASSERT_EQ(a.size(), 12u);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].position, b[i].position);
        EXPECT_EQ(a[i].age, b[i].age);
    }
    // Another seed gives other particles.
    late->randomSeed = 7;
    EXPECT_NE(late->GetParticles()[0].position, a[0].position);
}

TEST_F(ParticleTest, ParticlesAreDrawnAsQuadsFacingTheCamera) {
    Camera* cam = MakeCamera({0, 0, -10});
    cam->transform()->SetEulerAngles({0, 30, 0});
    cam->transform()->SetPosition({-5, 0, -8.66f});  // looking at the origin from the side
    ParticleSystem* ps = MakeSystem(0, 10);
    ps->startSpeed = 0;
    ps->shapeRadius = 0;
    ps->startSize = 2;
    ps->startColor = {1, 1, 0, 1};
    engine_.RunFrame();
    EXPECT_EQ(Draw().at(32, 24), (Color32{0, 0, 0, 255}));
    ps->Emit(1);
    // A camera-facing square of size 2 at distance 10 covers the centre.
    EXPECT_EQ(Draw().at(32, 24), (Color32{255, 255, 0, 255}));
}

}  // namespace
}  // namespace velde::test
