#include "store/XmlSafety.h"

#include <benchmark/benchmark.h>

// The check that every outside XML text passes before JUCE parses it, on a megabyte of the text
// that costs it most: nothing but references, each one a '&' to close, inside one element.
//   xmlSafetyCheckOfReferences   the check; it must stay well under 10 ms and within twice
//   juceParseOfReferences        JUCE's own parse of the same text.
namespace
{
const juce::String& megabyteOfReferences()
{
    static const juce::String text = []
    {
        juce::MemoryOutputStream out;
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Q7384Velloran><EXTRA id=\"kr_q7384_presetnote\" value=\"";
        while (out.getDataSize() < (1u << 20) - 32)
            out << "&amp;";
        out << "\"/></Q7384Velloran>";
        return out.toUTF8();
    }();
    return text;
}

void xmlSafetyCheckOfReferences (benchmark::State& state)
{
    const auto& text = megabyteOfReferences();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (XmlSafety::isSafeToParse (text, 64));
        benchmark::DoNotOptimize (XmlSafety::isCompleteDocument (text));
    }
    state.SetBytesProcessed (state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}

void juceParseOfReferences (benchmark::State& state)
{
    const auto& text = megabyteOfReferences();
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::parseXML (text));
    state.SetBytesProcessed (state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
} // namespace

BENCHMARK (xmlSafetyCheckOfReferences)->Unit (benchmark::kMillisecond);
BENCHMARK (juceParseOfReferences)->Unit (benchmark::kMillisecond);
