// The gain-reduction interface as a host reaches it: asked of the edit controller, it reports the
// stage-1 gain reduction that the processor measures, refreshed by the processor's timer.

#include "HostFixture.h"
#include "RawVst3Host.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
    using namespace rawhost;
    using hosttest::bundle;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double blockMs = 1000.0 * blockSize / sampleRate;

    Vst::ParamID parameterIdOf (const juce::String& id)
    {
        return (Vst::ParamID) HostKit::vst3ParameterIdFor (id).getLargeIntValue();
    }

    const Vst::ParamID gainReductionReadout = parameterIdOf ("kr_q73_gainreduction_val");
    const Vst::ParamID bypass = parameterIdOf ("kr_q7384_bypass_btn");
    const Vst::ParamID gain = parameterIdOf ("kr_q73_gain_s");

    // The read-out parameter carries the same reduction through the audio thread, as
    // 1 - 10^(-dB / 20) of at most 35 dB.
    double readoutDecibels (double normalised)
    {
        return normalised >= 1.0 ? 200.0 : -20.0 * std::log10 (1.0 - normalised);
    }

    class GainReductionInterface : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            std::string error;
            module = Module::open (bundle(), error);
            ASSERT_NE (module, nullptr) << error;
            instance = Instance::create (*module, sampleRate, blockSize, error);
            ASSERT_NE (instance, nullptr) << error;

            tresult result = kInternalError;
            info = query<Presonus::IGainReductionInfo> (&instance->controller(), Presonus::IGainReductionInfo_iid, &result);
            ASSERT_EQ (result, kResultOk);
            ASSERT_TRUE (info);
        }

        void TearDown() override
        {
            info.reset();
            instance.reset();
            module.reset();
        }

        // A loud programme at about the pace of real time, so the plug-in sees audio running.
        void play (double milliseconds, const std::map<Vst::ParamID, double>& changes = {})
        {
            std::vector<float> block ((size_t) blockSize);
            const auto start = std::chrono::steady_clock::now();
            auto pending = changes;

            for (int b = 0; std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count() < milliseconds; ++b)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto t = (double) (position++) / sampleRate;
                    block[(size_t) i] = (float) (0.9 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t));
                }

                ASSERT_TRUE (instance->process (block, pending));
                pending.clear();
                std::this_thread::sleep_for (std::chrono::microseconds ((int) (blockMs * 1000.0 * 0.9)));
            }
        }

        std::unique_ptr<Module> module;
        std::unique_ptr<Instance> instance;
        Ref<Presonus::IGainReductionInfo> info;
        juce::int64 position = 0;
    };

    TEST_F (GainReductionInterface, IsHandedOutByTheControllerAndKeptByThePlugIn)
    {
        EXPECT_EQ (info->getGainReductionValueInDb(), 0.0) << "no audio has run, so nothing is reduced";

        tresult result = kInternalError;
        auto asUnknown = query<FUnknown> (info.get(), FUnknown_iid, &result);
        EXPECT_EQ (result, kResultOk);
        EXPECT_EQ (asUnknown.get(), static_cast<FUnknown*> (info.get()));

        // Made up for this test; no SDK or vendor interface uses it.
        static const TUID unknownId = INLINE_UID (0x7384A11C, 0x0DD5B0B0, 0x5EEDFACE, 0x00C0FFEE);
        EXPECT_FALSE (query<FUnknown> (&instance->controller(), unknownId, &result));
        EXPECT_NE (result, kResultOk);
        EXPECT_FALSE (query<FUnknown> (info.get(), unknownId, &result));
        EXPECT_EQ (result, kNoInterface);

        // The object belongs to the plug-in: however often a host releases it, it stays.
        for (int i = 0; i < 10; ++i)
            info->release();
        EXPECT_EQ (info->getGainReductionValueInDb(), 0.0);
    }

    TEST_F (GainReductionInterface, FollowsTheStageOneReductionWithinATick)
    {
        ASSERT_TRUE (instance->start());

        // A moderate reduction, settled after two seconds: after a pause of more than two ticks
        // (and less than the 250 ms after which audio counts as stopped) the interface shows the
        // meter's last value, which the read-out parameter carries too, at most one publishing
        // interval older.
        play (2500.0);
        std::this_thread::sleep_for (std::chrono::milliseconds (120));
        const auto readout = instance->lastOutputValues().find (gainReductionReadout);
        ASSERT_NE (readout, instance->lastOutputValues().end());
        const auto reductionDb = readoutDecibels (readout->second);
        ASSERT_GT (reductionDb, 3.0) << "the programme must make stage 1 reduce";
        ASSERT_LT (reductionDb, 30.0);
        EXPECT_NEAR (info->getGainReductionValueInDb(), -reductionDb, 0.25);

        // Driven far harder, the reduction goes past what hosts are shown: never below -35 dB.
        double lowest = 0.0;
        play (1000.0, { { gain, 1.0 } });
        for (int i = 0; i < 10; ++i)
        {
            play (50.0);
            lowest = std::min (lowest, info->getGainReductionValueInDb());
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (120));
        EXPECT_EQ (info->getGainReductionValueInDb(), -35.0);
        EXPECT_GE (lowest, -35.0);
    }

    TEST_F (GainReductionInterface, ReadsZeroWhileBypassedAndOnceAudioStops)
    {
        const auto settlesAtZero = [this] (auto&& keepGoing)
        {
            for (int i = 0; i < 40; ++i)
            {
                keepGoing();
                if (info->getGainReductionValueInDb() == 0.0)
                    return true;
            }
            return false;
        };

        ASSERT_TRUE (instance->start());
        play (1000.0);
        ASSERT_LT (info->getGainReductionValueInDb(), -3.0);

        play (20.0, { { bypass, 1.0 } });
        EXPECT_TRUE (settlesAtZero ([this] { play (25.0); })) << "bypassed";

        play (1000.0, { { bypass, 0.0 } });
        ASSERT_LT (info->getGainReductionValueInDb(), -3.0);

        EXPECT_TRUE (settlesAtZero ([] { std::this_thread::sleep_for (std::chrono::milliseconds (25)); })) << "audio stopped";
    }
}
