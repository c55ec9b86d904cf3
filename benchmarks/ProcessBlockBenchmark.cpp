// Cost of processBlock at 48 kHz in 512-sample blocks, mono in and 7.1.4 out,
// as real-time factors (seconds of audio per second of CPU):
//   Empty          no effect in the chain
//   DefaultChain   the chain a new instance starts with
//   WithReverb/<n> the default chain plus a reverb on built-in response n
//   BareConvolution/<n>  the same response in a bare juce::dsp::Convolution
//   RestoreFourReverbs/<n>  how long a restore of a state with four reverbs
//                  holds the host's thread (time per restore, not a factor)
// and, per response, how much the whole plug-in costs against the bare
// convolution.
#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>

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

// Runs blocks until every reverb of the tree is in the running chain (an
// added effect joins it at the next block), has its response in place (its
// convolution starts on a one-sample response) and the switch-over fade is
// over.
void settle (trv::TravulonProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    const auto loaded = [&p] {
        int wanted = 0, ready = 0;
        for (const auto& effect : p.engine.renderer.getTree())
            if (effect.getProperty ("Type").toString() == "Reverb")
                ++wanted;
        for (const auto& effect : p.engine.renderer.getChain())
            if (auto* reverb = dynamic_cast<trv::ReverbEffect<float>*> (effect.get()))
            {
                if (reverb->getReverb().isLoading() || reverb->getReverb().getCurrentImpulseSize() <= 1)
                    return false;
                ++ready;
            }
        return ready == wanted;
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
    for (int i = 0; i < 2000 && convolution.getCurrentIRSize() <= 1; ++i)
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

// How long a host's restore of a state with four reverbs holds its thread:
// with the built-in responses (0) or with four files of 10 s of 96 kHz
// stereo 24-bit audio (1). The restore lands on an instance whose reverbs
// have loaded, as when a host switches between snapshots; the loading that
// follows runs on the reverbs' own threads and is not counted.
void RestoreFourReverbs (benchmark::State& state)
{
    const bool files = state.range (0) != 0;
    state.SetLabel (files ? "10 s files" : "built-in");
    const auto folder = juce::File::createTempFile ("impulses");
    folder.createDirectory();

    trv::TravulonProcessor p;
    p.prepareToPlay (sampleRate, blockSize);
    auto chain = p.engine.renderer.getTree();
    for (int i = 0; i < 4; ++i)
    {
        juce::String impulse = impulseNames()[i % impulseNames().size()];
        if (files)
        {
            const auto file = folder.getChildFile ("long" + juce::String (i) + ".wav");
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 96000.0, 2, 24, {}, 0));
            juce::AudioBuffer<float> decay (2, 960000);
            juce::Random random (i);
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < decay.getNumSamples(); ++n)
                    decay.setSample (c, n, (random.nextFloat() - 0.5f) * std::exp (-(float) n / 200000.0f));
            writer->writeFromAudioSampleBuffer (decay, 0, decay.getNumSamples());
            impulse = file.getFullPathName();
        }
        juce::ValueTree reverb ("Effect");
        reverb.setProperty ("Type", "Reverb", nullptr);
        reverb.setProperty ("impulse", impulse, nullptr);
        chain.appendChild (reverb, nullptr);
    }
    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    juce::AudioBuffer<float> buffer (outputs, blockSize);
    settle (p, buffer);
    for (auto _ : state)
    {
        p.setStateInformation (saved.getData(), (int) saved.getSize());
        state.PauseTiming();
        settle (p, buffer);
        state.ResumeTiming();
    }
    folder.deleteRecursively();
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
    benchmark::RegisterBenchmark ("RestoreFourReverbs", RestoreFourReverbs)->Unit (benchmark::kMillisecond)->Arg (0)->Arg (1);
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
