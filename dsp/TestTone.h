#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <vector>

namespace tsy
{
namespace TestTone
{
    // Tone shapes; `keep` selects nothing and leaves the current shape playing.
    enum Type : int
    {
        sine = 0,
        square = 1,
        saw = 2,
        noise = 3,
        silence = 4,
        keep = 5
    };
} // namespace TestTone

// Plays a looping sequence of test tones, each step with its own shape,
// frequency, gain and duration. A single step plays without end.
class TestToneSource : public juce::AudioSource
{
public:
    struct Step
    {
        TestTone::Type type = TestTone::sine;
        double frequency = 1000.0; // Hz
        float gain = 1.0f; // linear
        float duration = 1.0f; // seconds
    };

    // The list must hold at least one step.
    explicit TestToneSource (std::vector<Step> steps);
    ~TestToneSource() override = default;

    // Installs the generator of a shape; callable from any thread while a
    // block renders.
    void setToneType (TestTone::Type type);

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

private:
    void applyStep (size_t index);
    int stepLengthInSamples (size_t index) const;

    juce::CriticalSection lock;
    std::vector<Step> steps;
    std::atomic<int> currentType { TestTone::keep };
    double currentFrequency = 1000.0;
    size_t currentStep = 0;
    int samplesLeft = 0;
    double sampleRate = 44100.0;
    double phase = 0.0; // within one period, always in [0, 1)
    std::atomic<double> phaseIncrement { 0.0 }; // 0: recompute at the next block
    std::function<float (double)> generator;
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestToneSource)
};
} // namespace tsy
