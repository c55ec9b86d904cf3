// Cost of processBlock at 48 kHz in 512-sample blocks, mono in and 7.1.4 out,
// as real-time factors (seconds of audio per second of CPU):
//   Empty          no effect in the chain
//   DefaultChain   the chain a new instance starts with, the source at rest
//   Automation     the default chain while the host moves X, Y and Z before
//                  every block
//   PathWalk/<n>   the default chain while the source walks the default
//                  path, driven by oscillator shape n (1 orbit, 2 ping pong,
//                  3 smooth)
//   RestingLoop    a hand-written loop of the resting maths: fractional
//                  delay, gain, shelf and 12 scaled copies
//   MovingLoop     a hand-written loop of the moving maths: the position
//                  smoother's six steps a sample, ramped delay and gain, shelf
//                  redesigned every 8 samples, 7.1.4's ten sines and twelve
//                  gains a sample
//   WithReverb/<n> the default chain plus a reverb on built-in response n
//   BareConvolution/<n>  the same response in JUCE's juce::dsp::Convolution
//                  with the reverb engine's latency, as a point of reference
// and, per response, how much the whole plug-in costs against the bare
// convolution, and how much each plug-in case costs against its hand-written
// loop. What the reverbs cost besides their blocks (restores, preparations,
// memory, exit) is in ReverbLifecycleBenchmark.cpp.
#include <benchmark/benchmark.h>

#include "benchmarks/BenchmarkSupport.h"
#include "core/ParameterLayout.h"
#include "dsp/SpeakerPanner.h"
#include "dsp/WideLoops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace
{
using namespace trv::bench;

void setRealTimeFactor (benchmark::State& state)
{
    state.counters["rtf"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                benchmark::Counter::kIsRate);
}

// Sets a parameter as a host's automation does on the audio thread.
void automate (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
}

void automate (trv::TravulonProcessor& p, const char* id, float normalised)
{
    automate (*p.parameters.getParameter (id), normalised);
}

// Runs blocks of the processor; beforeBlock (if any) acts as the host does
// between two blocks, block being the count of blocks so far.
void runProcessor (benchmark::State& state, const std::function<void (juce::ValueTree chain)>& editChain,
                   const std::function<void (trv::TravulonProcessor&, int block)>& beforeBlock = {})
{
    trv::TravulonProcessor p;
    p.prepareToPlay (sampleRate, blockSize);
    auto chain = p.engine.renderer.getTree();
    editChain (chain);
    if (beforeBlock)
        beforeBlock (p, -1);

    juce::AudioBuffer<float> buffer (outputs, blockSize);
    juce::MidiBuffer midi;
    settle (p, buffer);

    int block = 0;
    for (auto _ : state)
    {
        if (beforeBlock)
            beforeBlock (p, block++);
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

void Automation (benchmark::State& state)
{
    // A host holds the parameters it automates rather than looking each one
    // up by its ID every block.
    juce::RangedAudioParameter *x = nullptr, *y = nullptr, *z = nullptr;
    runProcessor (state, [] (juce::ValueTree) {}, [&] (trv::TravulonProcessor& p, int block) {
        if (block < 0)
        {
            x = p.parameters.getParameter (trv::ParamID::leftRight);
            y = p.parameters.getParameter (trv::ParamID::rearFront);
            z = p.parameters.getParameter (trv::ParamID::bottomTop);
        }
        // A slow figure through the room, never coming to rest.
        const auto t = (float) block * 0.01f;
        automate (*x, 0.5f + 0.45f * std::sin (t));
        automate (*y, 0.5f + 0.45f * std::cos (0.7f * t));
        automate (*z, 0.5f + 0.4f * std::sin (0.3f * t));
    });
}

void PathWalk (benchmark::State& state)
{
    const auto shape = (int) state.range (0);
    state.SetLabel (shape == 1 ? "orbit" : (shape == 2 ? "ping pong" : "smooth"));
    runProcessor (state, [] (juce::ValueTree) {}, [shape] (trv::TravulonProcessor& p, int block) {
        if (block >= 0)
            return;
        automate (p, trv::ParamID::animMode, 1.0f);
        automate (p, trv::ParamID::oscType, (float) shape / 3.0f);
    });
}

// The hand-written loops keep their state here, sized as the plug-in's.
struct LoopState
{
    static constexpr int ringSize = 960002;
    std::vector<float> ring = std::vector<float> (ringSize, 0.0f);
    int writeIndex = 0;
    float z1 = 0.0f, z2 = 0.0f;
    std::array<float, outputs> gains {};
    juce::AudioBuffer<float> buffer { outputs, blockSize };

    LoopState()
    {
        for (int ch = 0; ch < outputs; ++ch)
            gains[(size_t) ch] = 0.05f * (float) (ch + 1);
    }

    // Lagrange weights of a delay of 1 + f samples past whole, as the plug-in's line.
    static void weights (float f, float (&c)[4])
    {
        const auto d1 = f - 1.0f, d2 = f - 2.0f, d3 = f - 3.0f;
        c[0] = -d1 * d2 * d3 / 6.0f;
        c[1] = d2 * d3 * 0.5f * f;
        c[2] = -d1 * d3 * 0.5f * f;
        c[3] = d1 * d2 / 6.0f * f;
    }

    float readDelay (int whole, const float (&c)[4]) const
    {
        const auto at = [this] (int i) { return ring[(size_t) (i < 0 ? i + ringSize : i)]; };
        const int i = writeIndex - whole;
        return at (i) * c[0] + at (i - 1) * c[1] + at (i - 2) * c[2] + at (i - 3) * c[3];
    }

    void write (float x)
    {
        ring[(size_t) writeIndex] = x;
        writeIndex = writeIndex + 1 < ringSize ? writeIndex + 1 : 0;
    }

    float shelf (float x, const std::array<float, 6>& k)
    {
        const float y = k[0] * x + z1;
        z1 = k[1] * x - k[4] * y + z2;
        z2 = k[2] * x - k[5] * y;
        return y;
    }
};

// The loops are built as the plug-in's own hot loops are, wide where the
// processor has AVX2, so that the two compare like for like.
TSY_WIDE_LOOPS void RestingLoop (benchmark::State& state)
{
    LoopState s;
    const auto shelf = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (sampleRate, 8000.0f, 0.5f, 0.5f);
    const std::array<float, 6> k { shelf[0] / shelf[3], shelf[1] / shelf[3], shelf[2] / shelf[3], 1.0f, shelf[4] / shelf[3], shelf[5] / shelf[3] };
    float c[4];
    LoopState::weights (1.3f, c);
    std::array<float, blockSize> work {};
    for (auto _ : state)
    {
        std::copy (toneBlock(), toneBlock() + blockSize, work.begin());
        for (auto& x : work)
        {
            const auto delayed = s.readDelay (27987, c);
            s.write (x);
            x = s.shelf (delayed * 0.3f, k);
        }
        for (int ch = 0; ch < outputs; ++ch)
        {
            auto* out = s.buffer.getWritePointer (ch);
            const auto g = s.gains[(size_t) ch];
            for (int i = 0; i < blockSize; ++i)
                out[i] = work[(size_t) i] * g;
        }
        benchmark::DoNotOptimize (s.buffer.getReadPointer (outputs - 1));
    }
    setRealTimeFactor (state);
}

TSY_WIDE_LOOPS void MovingLoop (benchmark::State& state)
{
    LoopState s;
    std::array<float, blockSize> work {}, xs {}, ys {}, zs {}, distance {};
    std::array<std::array<float, blockSize>, outputs> gainRows {};
    std::array<float, 6> k {};
    double delay = 20000.0, gain = 0.3;
    float frequency = 8000.0f;

    // The position smoother: per axis two steps of a one-pole low-pass a
    // sample, 0.04 s at its 44.1 kHz reference rate, after targets that the
    // host moves every block, as in Automation.
    const double g = std::tan (12.5 / 44100.0) / (1.0 + std::tan (12.5 / 44100.0));
    double axis[3] {}, memory[3] {};
    const trv::RoomBox box { -0.75f, 0.75f, 0.75f, -0.75f, 0.75f, 0.0f };
    int block = 0;
    for (auto _ : state)
    {
        const auto time = (float) block++ * 0.01f;
        const double target[3] = { 0.9 * std::sin (time), 0.9 * std::cos (0.7f * time), 0.5 + 0.4 * std::sin (0.3f * time) };
        for (int i = 0; i < blockSize; ++i)
        {
            for (int a = 0; a < 3; ++a)
                for (int pass = 0; pass < 2; ++pass)
                {
                    const double v = g * (target[a] - memory[a]);
                    axis[a] = v + memory[a];
                    memory[a] = axis[a] + v;
                }
            distance[(size_t) i] = (float) std::sqrt (axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
            xs[(size_t) i] = (float) axis[0];
            ys[(size_t) i] = (float) axis[1];
            zs[(size_t) i] = (float) axis[2];
        }
        trv::constrainRunToBox (xs.data(), ys.data(), zs.data(), blockSize, box);
        benchmark::DoNotOptimize (distance.data());

        std::copy (toneBlock(), toneBlock() + blockSize, work.begin());
        for (int i = 0; i < blockSize; ++i)
        {
            if (i % 8 == 0)
            {
                frequency = frequency < 12000.0f ? frequency + 1.0f : 8000.0f;
                const auto c = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (sampleRate, frequency, 0.5f, 0.5f);
                k = { c[0] / c[3], c[1] / c[3], c[2] / c[3], 1.0f, c[4] / c[3], c[5] / c[3] };
            }
            delay = delay < 30000.0 ? delay + 0.01 : 20000.0;
            gain = gain < 0.5 ? gain + 1.0e-6 : 0.3;
            const auto d = (float) delay;
            const auto whole = (int) d - 1;
            float c[4];
            LoopState::weights (d - (float) whole, c);
            const auto delayed = s.readDelay (whole, c);
            s.write (work[(size_t) i]);
            work[(size_t) i] = s.shelf (delayed * (float) gain, k);
        }

        // 7.1.4: an ear layer of rows at the front (left, centre, right), the
        // sides and the rear, and a top layer of rows at the front and the
        // rear; each speaker's gain is its share of its row's crossfade along
        // x, of its layer's crossfade along y and of the crossfade between
        // the layers along z: ten sines and twelve gains a sample, worked
        // out in a loop the compiler vectorises, then applied. The default
        // centre amount weakens the front centre, as the plug-in's is.
        const auto sine = [] (float u) { return tsy::dsp::quarterSineInRange (u); };
        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = xs[(size_t) i], y = ys[(size_t) i], z = zs[(size_t) i];
            const auto x2 = (x + 1.0f) * 0.5f, y2 = (y + 1.0f) * 0.5f;
            // Which half of the three-speaker row and layer: 1 for the
            // upper one, as a number, so that the loop has no branch.
            const auto right = tsy::dsp::chooseFloat (x > 0.0f, 1.0f, 0.0f), forward = tsy::dsp::chooseFloat (y > 0.0f, 1.0f, 0.0f);
            const auto x3 = x + (1.0f - right), y3 = y + (1.0f - forward);
            const auto xLow = sine (1.0f - x3), xHigh = sine (x3), yLow = sine (1.0f - y3), yHigh = sine (y3);
            const auto sideLeft = sine (1.0f - x2), sideRight = sine (x2);
            const auto up = sine (z), down = sine (1.0f - z);
            const auto earFront = forward * yHigh * down, earSide = (forward * yLow + (1.0f - forward) * yHigh) * down,
                       earRear = (1.0f - forward) * yLow * down;
            const auto topFront = sine (y2) * up, topRear = sine (1.0f - y2) * up;
            // The front centre at half strength hands the rest of its share
            // to the left and the right, scaled by the square root of 1/2.
            const auto centreShare = right * xLow + (1.0f - right) * xHigh;
            const auto spill = 0.5f * centreShare * 0.70710677f;
            gainRows[0][(size_t) i] = earFront * ((1.0f - right) * xLow + spill);
            gainRows[1][(size_t) i] = earFront * (right * xHigh + spill);
            gainRows[2][(size_t) i] = earFront * (0.5f * centreShare);
            gainRows[3][(size_t) i] = 0.0f;
            gainRows[4][(size_t) i] = earSide * sideLeft;
            gainRows[5][(size_t) i] = earSide * sideRight;
            gainRows[6][(size_t) i] = earRear * sideLeft;
            gainRows[7][(size_t) i] = earRear * sideRight;
            gainRows[8][(size_t) i] = topFront * sideLeft;
            gainRows[9][(size_t) i] = topFront * sideRight;
            gainRows[10][(size_t) i] = topRear * sideLeft;
            gainRows[11][(size_t) i] = topRear * sideRight;
        }
        for (int ch = 0; ch < outputs; ++ch)
        {
            auto* out = s.buffer.getWritePointer (ch);
            const auto& g = gainRows[(size_t) ch];
            for (int i = 0; i < blockSize; ++i)
                out[i] = work[(size_t) i] * g[(size_t) i];
        }
        benchmark::DoNotOptimize (s.buffer.getReadPointer (outputs - 1));
    }
    setRealTimeFactor (state);
}

void WithReverb (benchmark::State& state)
{
    const auto name = impulseNames()[(int) state.range (0)];
    state.SetLabel (name.toStdString());
    runProcessor (state, [&name] (juce::ValueTree chain) { chain.appendChild (reverbTree (name), nullptr); });
}

void BareConvolution (benchmark::State& state)
{
    trv::TravulonProcessor owner; // holds the built-in responses
    const auto& response = owner.engine.renderer.getImpulseResponses()[(size_t) state.range (0)];
    state.SetLabel (response.name.toStdString());

    // One channel, with the reverb engine's latency of 1024 samples.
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
    benchmark::RegisterBenchmark ("RestingLoop", RestingLoop)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("Automation", Automation)->Unit (benchmark::kMicrosecond);
    for (int shape = 1; shape <= 3; ++shape)
        benchmark::RegisterBenchmark ("PathWalk", PathWalk)->Unit (benchmark::kMicrosecond)->Arg (shape);
    benchmark::RegisterBenchmark ("MovingLoop", MovingLoop)->Unit (benchmark::kMicrosecond);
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
    const auto against = [&reporter] (const std::string& name, const std::string& loop) {
        const auto c = reporter.factors.find (name);
        const auto d = reporter.factors.find (loop);
        if (c != reporter.factors.end() && d != reporter.factors.end() && c->second > 0.0)
            std::printf ("  %-16s / %-12s %8.2f\n", name.c_str(), loop.c_str(), d->second / c->second);
    };
    std::printf ("Cost of the plug-in against its hand-written loop:\n");
    against ("DefaultChain", "RestingLoop");
    against ("Automation", "MovingLoop");
    for (int shape = 1; shape <= 3; ++shape)
        against ("PathWalk/" + std::to_string (shape), "MovingLoop");
    benchmark::Shutdown();
    return 0;
}
