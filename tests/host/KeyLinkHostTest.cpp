// Key Link as a host sees it: two instances of the bundle in one host process, switched on through
// their saved states, report a latency that follows the group's link lag.

#include "HostFixture.h"

#include <atomic>

namespace
{
    using hosttest::blockSize;
    using hosttest::sampleRate;
    using hosttest::text;

    // A playing transport at the position the test sets before each block.
    struct Transport : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setTimeInSamples (position.load());
            info.setIsPlaying (true);
            return info;
        }

        std::atomic<juce::int64> position { 0 };
    };

    std::unique_ptr<juce::AudioPluginInstance> loadInstance()
    {
        juce::String error;
        auto instance = HostKit::loadPlugin (hosttest::bundle(), sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << text (error);
        return instance;
    }

    // The instance's saved state with Key Link on and the given lag, as a project would hold it:
    // the hosting wrapper keeps the plug-in's own block in its "IComponent" element.
    juce::MemoryBlock stateWithKeyLink (juce::AudioPluginInstance& instance, int lagBlocks)
    {
        juce::MemoryBlock saved;
        instance.getStateInformation (saved);
        auto head = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
            return {};

        auto* component = head->getChildByName ("IComponent");
        juce::MemoryBlock own;
        own.fromBase64Encoding (component->getAllSubText());
        auto xml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
        if (xml == nullptr)
            return {};

        const auto setExtra = [&xml] (const juce::String& id, int value)
        {
            for (auto* child = xml->getFirstChildElement(); child != nullptr;)
            {
                auto* next = child->getNextElement();
                if (child->hasTagName ("EXTRA") && child->getStringAttribute ("id").equalsIgnoreCase (id))
                    xml->removeChildElement (child, true);
                child = next;
            }
            auto* extra = xml->createNewChildElement ("EXTRA");
            extra->setAttribute ("id", id);
            extra->setAttribute ("value", value);
        };
        setExtra ("kr_q73_linkstate", 1);
        setExtra ("kr_q73_linklag", lagBlocks);

        juce::MemoryBlock edited;
        juce::AudioProcessor::copyXmlToBinary (*xml, edited);
        component->deleteAllTextElements();
        component->addTextElement (edited.toBase64Encoding());

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*head, result);
        return result;
    }

    void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    TEST (HostKeyLink, TheReportedLatencyFollowsTheGroupsLinkLag)
    {
        // An instance without Key Link tells the oversampler's share.
        auto plain = loadInstance();
        ASSERT_NE (plain, nullptr);
        plain->prepareToPlay (sampleRate, blockSize);
        const auto base = plain->getLatencySamples();
        plain.reset();

        auto first = loadInstance();
        auto second = loadInstance();
        ASSERT_TRUE (first != nullptr && second != nullptr);

        // The second instance's project asks for a lag of 20 blocks; the first for the minimum.
        const auto firstState = stateWithKeyLink (*first, 8);
        const auto secondState = stateWithKeyLink (*second, 20);
        ASSERT_GT (firstState.getSize(), 0u);
        ASSERT_GT (secondState.getSize(), 0u);
        first->setStateInformation (firstState.getData(), (int) firstState.getSize());
        second->setStateInformation (secondState.getData(), (int) secondState.getSize());

        Transport firstTransport, secondTransport;
        first->setPlayHead (&firstTransport);
        second->setPlayHead (&secondTransport);
        for (auto* instance : { first.get(), second.get() })
        {
            instance->setNonRealtime (false);
            instance->prepareToPlay (sampleRate, blockSize);
        }
        pumpMessages (120);

        EXPECT_EQ (first->getLatencySamples(), base + blockSize + 8 * 512);
        EXPECT_EQ (second->getLatencySamples(), base + blockSize + 20 * 512);

        // Playing together, the first takes the second's lag and its latency follows.
        auto audio = HostKit::makeProgramme (2, sampleRate, blockSize);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto wanted = base + blockSize + 20 * 512;
        for (int k = 0; k < 400 && first->getLatencySamples() != wanted; ++k)
        {
            for (auto [instance, transport] : { std::pair { first.get(), &firstTransport }, std::pair { second.get(), &secondTransport } })
            {
                transport->position = (juce::int64) k * blockSize;
                block.makeCopyOf (audio, true);
                instance->processBlock (block, midi);
            }
            pumpMessages (2);
        }
        EXPECT_EQ (first->getLatencySamples(), wanted);
        EXPECT_EQ (second->getLatencySamples(), wanted);

        first->setPlayHead (nullptr);
        second->setPlayHead (nullptr);
        first->releaseResources();
        second->releaseResources();
    }
}
