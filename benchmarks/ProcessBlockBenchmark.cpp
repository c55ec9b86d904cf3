// Cost of processBlock at 48 kHz in 512-sample blocks, mono in and 7.1.4 out,
// as real-time factors (seconds of audio per second of CPU):
//   Empty          no effect in the chain
//   DefaultChain   the chain a new instance starts with
//   WithReverb/<n> the default chain plus a reverb on built-in response n
//   BareConvolution/<n>  the same response in a bare juce::dsp::Convolution
// and, per response, how much the whole plug-in costs against the bare
// convolution.
#include <benchmark/benchmark.h>

#include "core/TravulonProcessor.h"
#include "dsp/ReverbEffect.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int outputs = 12; // 7.1.4

// The same mono block of a tone is copied in before every block, as a host
// copies its input in.
const float* toneBlock()
{
    static const std::vector<float> tone = [] {
        std::vector<float> t (blockSize);
        for (int i = 0; i < blockSize; ++i)
            t[(size_t) i] = 0.25f * std::sin (0.0625f * (float) i);
        return t;
    }();
    return tone.data();
}

void fillInput (juce::AudioBuffer<float>& buffer)
{
    buffer.copyFrom (0, 0, toneBlock(), blockSize);
}

void setRealTimeFactor (benchmark::State& state)
{
    state.counters["rtf"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                benchmark::Counter::kIsRate);
}

const juce::StringArray& impulseNames()
{
    static const juce::StringArray names = [] {
        trv::TravulonProcessor p;
        juce::StringArray result;
        for (const auto& response : p.engine.renderer.getImpulseResponses())
            result.add (response.name);
        return result;
    }();
    return names;
}

// Runs blocks until every reverb of the chain has its response in place and
// the switch-over fade is over.
void settle (trv::TravulonProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    const auto loaded = [&p] {
        for (const auto& effect : p.engine.renderer.getChain())
            if (auto* reverb = dynamic_cast<trv::ReverbEffect<float>*> (effect.get()))
                if (reverb->getReverb().getCurrentImpulseSize() == 0)
                    return false;
        return true;
    };
    for (int i = 0; i < 2000 && ! loaded(); ++i)
    {
        fillInput (buffer);
        p.processBlock (buffer, midi);
        juce::Thread::sleep (2);
    }
    for (int i = 0; i < 200; ++i)
    {
        fillInput (buffer);
        p.processBlock (buffer, midi);
    }
}

void runProcessor (benchmark::State& state, const std::function<void (juce::ValueTree chain)>& editChain)
{
    trv::TravulonProcessor p;
    p.prepareToPlay (sampleRate, blockSize);
    auto chain = p.engine.renderer.getTree();
    editChain (chain);

    juce::AudioBuffer<float> buffer (outputs, blockSize);
    juce::MidiBuffer midi;
    settle (p, buffer);

    for (auto _ : state)
    {
        fillInput (buffer);
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (outputs - 1));
    }
    setRealTimeFactor (state);
}

void Empty (benchmark::State& state)
{
    runProcessor (state, [] (juce::ValueTree chain) { chain.removeAllChildren (nullptr); });
}

void DefaultChain (benchmark::State& state)
{
    runProcessor (state, [] (juce::ValueTree) {});
}

void WithReverb (benchmark::State& state)
{
    const auto name = impulseNames()[(int) state.range (0)];
    state.SetLabel (name.toStdString());
    runProcessor (state, [&name] (juce::ValueTree chain) {
        juce::ValueTree reverb ("Effect");
        reverb.setProperty ("Type", "Reverb", nullptr);
        reverb.setProperty ("impulse", name, nullptr);
        chain.appendChild (reverb, nullptr);
    });
}

void BareConvolution (benchmark::State& state)
{
    trv::TravulonProcessor owner; // holds the built-in responses
    const auto& response = owner.engine.renderer.getImpulseResponses()[(size_t) state.range (0)];
    state.SetLabel (response.name.toStdString());

    // Set up as the plug-in's reverb sets up its convolution.
    juce::dsp::Convolution convolution { juce::dsp::Convolution::Latency { 1024 } };
    convolution.prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
    convolution.loadImpulseResponse (response.data, (size_t) response.size, juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::yes, 0, juce::dsp::Convolution::Normalise::yes);

    juce::AudioBuffer<float> input (1, blockSize), wet (1, blockSize);
    const auto process = [&] {
        juce::dsp::AudioBlock<const float> in (input);
        juce::dsp::AudioBlock<float> out (wet);
        convolution.process (juce::dsp::ProcessContextNonReplacing<float> (in, out));
    };
    for (int i = 0; i < 2000 && convolution.getCurrentIRSize() == 0; ++i)
    {
        fillInput (input);
        process();
        juce::Thread::sleep (2);
    }
    for (int i = 0; i < 200; ++i)
    {
        fillInput (input);
        process();
    }

    for (auto _ : state)
    {
        fillInput (input);
        process();
        benchmark::DoNotOptimize (wet.getReadPointer (0));
    }
    setRealTimeFactor (state);
}

// Keeps the real-time factor of every benchmark so that the ratios can be
// printed after the table: with repetitions, the median of them.
class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type == Run::RT_Iteration || median) && run.counters.count ("rtf") != 0)
                factors[run.run_name.str()] = run.counters.at ("rtf");
        }
    }

    std::map<std::string, double> factors;
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    // Registered here rather than statically: the processor needs JUCE running.
    benchmark::RegisterBenchmark ("Empty", Empty)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("DefaultChain", DefaultChain)->Unit (benchmark::kMicrosecond);
    // Each plug-in run next to its bare convolution, so that the two halves
    // of a ratio are measured under the same machine load.
    for (int i = 0; i < impulseNames().size(); ++i)
        for (const auto& [name, function] : { std::pair { "WithReverb", WithReverb }, std::pair { "BareConvolution", BareConvolution } })
            benchmark::RegisterBenchmark (name, function)->Unit (benchmark::kMicrosecond)->Arg (i);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::printf ("\nReal-time factor (seconds of audio per second of CPU) and cost of plug-in with reverb / bare convolution:\n");
    for (const auto& [name, factor] : reporter.factors)
        std::printf ("  %-24s %10.1fx\n", name.c_str(), factor);
    for (int i = 0; i < impulseNames().size(); ++i)
    {
        const auto arg = "/" + std::to_string (i);
        const auto c = reporter.factors.find ("WithReverb" + arg);
        const auto d = reporter.factors.find ("BareConvolution" + arg);
        if (c != reporter.factors.end() && d != reporter.factors.end() && c->second > 0.0)
            std::printf ("  (c)/(d) %-15s %10.2f\n", impulseNames()[i].toRawUTF8(), d->second / c->second);
    }
    benchmark::Shutdown();
    return 0;
}
