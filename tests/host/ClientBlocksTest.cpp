// The module's VST3 client as a host drives it through process(): nothing allocates on the
// processing thread at any block length, sample size or layout, and blocks of any length, with
// no maximum announced or longer than it, come out delayed by the reported latency.

#include "HostFixture.h"
#include "RawVst3Host.h"

#include "../unit/AllocationCounter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    using namespace rawhost;
    using hosttest::bundle;

    constexpr double sampleRate = 48000.0;

    Vst::ParamID parameterIdOf (const char* id)
    {
        return (Vst::ParamID) HostKit::vst3ParameterIdFor (id).getLargeIntValue();
    }

    // The host's channels in one sample type, with the pointer list process() is handed.
    template <typename Sample>
    struct HostChannels
    {
        HostChannels (int numChannels, int numSamples)
            : samples ((size_t) numChannels, std::vector<Sample> ((size_t) numSamples, Sample (0)))
        {
            for (auto& channel : samples)
                pointers.push_back (channel.data());
        }

        // The pointers from the given sample on, as a host hands a block inside a longer buffer.
        void* const* from (int start)
        {
            for (size_t ch = 0; ch < samples.size(); ++ch)
                pointers[ch] = samples[ch].data() + start;
            return pointers.data();
        }

        std::vector<std::vector<Sample>> samples;
        std::vector<void*> pointers;
    };

    // A programme that never repeats within a block: every sample can be told from its neighbours.
    double programmeSample (int channel, int i)
    {
        return 0.25 * std::sin (0.0137 * i * (channel + 1)) + 0.1 * std::sin (0.731 * i + channel);
    }

    class ClientBlocks : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            std::string error;
            module = Module::open (bundle(), error);
            ASSERT_NE (module, nullptr) << error;
        }

        void TearDown() override { module.reset(); }

        std::unique_ptr<Instance> start (const Instance::Setup& setup)
        {
            std::string error;
            auto instance = Instance::create (*module, setup, error);
            EXPECT_NE (instance, nullptr) << error;
            if (instance != nullptr)
                EXPECT_TRUE (instance->start());
            return instance;
        }

        std::unique_ptr<Module> module;
    };

    //==============================================================================================
    // Block lengths from 1 to 2048 in an order no host would keep, Gain and Drive moving inside
    // every block and Bypass switched every few blocks; every allocation the processing thread
    // makes inside process() is counted.
    template <typename Sample>
    long allocationsWhileProcessing (Instance& instance, int numChannels)
    {
        constexpr int longest = 2048;
        const int lengths[] { 1, 2048, 2, 3, 17, 64, 511, 512, 513, 1000, 1024, 2047, 7, 128, 1500, 256 };

        const Vst::ParamID gain = parameterIdOf ("kr_q73_gain_s");
        const Vst::ParamID drive = parameterIdOf ("kr_q84_drive_s");
        const auto bypass = instance.bypassId();
        EXPECT_NE (bypass, Vst::kNoParamId);

        HostChannels<Sample> channels (numChannels, longest);
        std::vector<Instance::Change> changes;
        changes.reserve (8);
        long allocations = 0;
        int played = 0;

        for (int block = 0; block < 96; ++block)
        {
            const auto length = lengths[block % (int) std::size (lengths)];
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < length; ++i)
                    channels.samples[(size_t) ch][(size_t) i] = (Sample) programmeSample (ch, played + i);

            const auto phase = (double) block / 96.0;
            changes.clear();
            changes.push_back ({ gain, 0, 0.3 + 0.4 * phase });
            changes.push_back ({ gain, length - 1, 0.35 + 0.4 * phase });
            changes.push_back ({ drive, length / 2, 0.2 + 0.6 * phase });
            if (block % 5 == 4)
                changes.push_back ({ bypass, 0, (block / 5) % 2 == 0 ? 1.0 : 0.0 });

            const auto before = allocationsOnThisThread();
            EXPECT_TRUE (instance.processInPlace (channels.from (0), numChannels, length, changes.data(), (int) changes.size()));
            allocations += allocationsOnThisThread() - before;
            played += length;
        }

        return allocations;
    }

    TEST_F (ClientBlocks, ProcessingAllocatesNothingAtAnyLengthSampleSizeOrLayout)
    {
        struct Case { const char* name; Vst::SpeakerArrangement speakers; int channels; bool doublePrecision; };
        const Case cases[] {
            { "stereo, float",   Vst::SpeakerArr::kStereo, 2,  false },
            { "stereo, double",  Vst::SpeakerArr::kStereo, 2,  true },
            { "7.1.4, float",    Vst::SpeakerArr::k71_4,   12, false },
            { "7.1.4, double",   Vst::SpeakerArr::k71_4,   12, true },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            Instance::Setup setup;
            setup.sampleRate = sampleRate;
            setup.maximumBlock = 2048;
            setup.doublePrecision = c.doublePrecision;
            setup.speakers = c.speakers;

            auto instance = start (setup);
            ASSERT_NE (instance, nullptr);

            const auto allocations = c.doublePrecision ? allocationsWhileProcessing<double> (*instance, c.channels)
                                                       : allocationsWhileProcessing<float> (*instance, c.channels);
            EXPECT_EQ (allocations, 0);
        }
    }

    //==============================================================================================
    // A bounce with the given maximum announced and blocks of the given length: an impulse comes
    // out at the reported latency, and once Bypass has faded in, the output is the input delayed
    // by exactly that latency.
    struct Blocks { const char* name; int maximum; int length; };
    void PrintTo (const Blocks& blocks, std::ostream* os) { *os << blocks.name; }

    class ClientBlockLengths : public ClientBlocks, public ::testing::WithParamInterface<Blocks> {};

    TEST_P (ClientBlockLengths, OutputIsTheInputDelayedByTheReportedLatency)
    {
        Instance::Setup setup;
        setup.sampleRate = sampleRate;
        setup.maximumBlock = GetParam().maximum;
        setup.mode = Vst::kOffline;

        auto instance = start (setup);
        ASSERT_NE (instance, nullptr);
        const auto latency = instance->latencySamples();
        EXPECT_EQ (latency, 48) << "the 8x round trip";

        const auto length = GetParam().length;
        const auto numSamples = (int) (2.0 * sampleRate) / length * length;
        const auto impulseAt = numSamples / 4 + 3;
        const auto bypassFrom = numSamples / 2 / length * length;
        const auto compareFrom = bypassFrom + (int) (0.25 * sampleRate);

        HostChannels<float> audio (2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = bypassFrom; i < numSamples; ++i)
                audio.samples[(size_t) ch][(size_t) i] = (float) programmeSample (ch, i);
        audio.samples[0][(size_t) impulseAt] = 1.0f;
        audio.samples[1][(size_t) impulseAt] = -1.0f;
        const auto input = audio.samples;

        const Instance::Change bypassOn { instance->bypassId(), 0, 1.0 };
        for (int start = 0; start < numSamples; start += length)
            ASSERT_TRUE (instance->processInPlace (audio.from (start), 2, length, &bypassOn, start == bypassFrom ? 1 : 0));

        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE ("channel " + std::to_string (ch));
            const auto& out = audio.samples[(size_t) ch];
            const auto peak = std::max_element (out.begin(), out.begin() + bypassFrom,
                                                [] (float a, float b) { return std::abs (a) < std::abs (b); });
            EXPECT_EQ (peak - out.begin(), impulseAt + latency);
            EXPECT_GT (std::abs (*peak), 0.5f);

            int mismatches = 0;
            for (int i = compareFrom; i < numSamples; ++i)
                if (std::abs (out[(size_t) i] - input[(size_t) ch][(size_t) (i - latency)]) > 1.0e-6f)
                    ++mismatches;
            EXPECT_EQ (mismatches, 0);
        }
    }

    INSTANTIATE_TEST_SUITE_P (Client, ClientBlockLengths, ::testing::Values (
        Blocks { "NoMaximumBlocksOf512", 0, 512 },
        Blocks { "NoMaximumBlocksOf3000", 0, 3000 },
        Blocks { "Maximum256BlocksOf1500", 256, 1500 },
        Blocks { "Maximum512BlocksOf4096", 512, 4096 },
        Blocks { "Maximum512BlocksOf512", 512, 512 }),
        [] (const auto& info) { return std::string (info.param.name); });
}
