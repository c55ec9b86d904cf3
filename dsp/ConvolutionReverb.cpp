#include "dsp/ConvolutionReverb.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "services/RegularFile.h"

namespace trv
{
MappingCurve makeReverbMixMapping()
{
    MappingCurve curve ("Mix", { 0.0, 100.0 }, 0.5, "%");
    curve.setStartText ("0 %");
    curve.setEndText ("100 %");
    curve.setJustification (juce::Justification::left);
    return curve;
}

void mixDryWet (juce::dsp::AudioBlock<float>& block, const juce::dsp::AudioBlock<const float>& wet, double w0, double w1) noexcept
{
    if (juce::approximatelyEqual (w0, w1))
    {
        block.multiplyBy ((float) (1.0 - w0));
        block.addProductOf (wet, (float) w0);
        return;
    }

    const auto n = juce::jmin (block.getNumSamples(), wet.getNumSamples());
    if (n == 0 || block.getNumChannels() == 0 || wet.getNumChannels() == 0)
        return;

    // The ramp stops one step short of w1, where the next block starts.
    const auto step = (w1 - w0) / (double) block.getNumSamples();
    auto* out = block.getChannelPointer (0);
    const auto* in = wet.getChannelPointer (0);
    for (size_t i = 0; i < n; ++i)
    {
        const auto share = w0 + (double) i * step;
        out[i] = out[i] * (float) (1.0 - share) + in[i] * (float) share;
    }
}

juce::String checkImpulseFile (const juce::String& path, double maximumSeconds)
{
    // A relative path, as a preset written on another system may hold, would
    // resolve against whatever the host's working folder happens to be.
    if (! juce::File::isAbsolutePath (path))
        return "Impulse response is neither built in nor an absolute path: " + path;

    const juce::File file (path);
    if (! file.existsAsFile())
        return "Impulse response file not found: " + path;

    const auto size = tsy::regularFileSize (file);
    if (size < 0)
        return "Impulse response is not a regular file: " + path;
    if (size > maximumImpulseFileBytes)
        return "Impulse response file is larger than " + juce::String (maximumImpulseFileBytes) + " bytes: " + path;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->lengthInSamples <= 0)
        return "Impulse response file is not readable audio: " + path;

    if ((double) reader->lengthInSamples > maximumSeconds * reader->sampleRate)
        return "Impulse response file is longer than " + juce::String (maximumSeconds) + " s: " + path;

    return {};
}

ConvolutionReverb::ConvolutionReverb() = default;

void ConvolutionReverb::prepare (double sampleRate, int blockSize, int numChannels)
{
    wet.setSize (1, juce::jmax (0, blockSize), false, false, false);
    convolution.prepare ({ sampleRate, (juce::uint32) juce::jmax (0, blockSize), (juce::uint32) juce::jlimit (1, 2, numChannels) });
}

void ConvolutionReverb::loadImpulse (const void* data, size_t size, const juce::CriticalSection& processLock)
{
    const juce::ScopedLock handOver (processLock);
    convolution.loadImpulseResponse (data, size, juce::dsp::Convolution::Stereo::no, juce::dsp::Convolution::Trim::yes, 0,
                                     juce::dsp::Convolution::Normalise::yes);
}

juce::String ConvolutionReverb::loadImpulse (const juce::String& path, const juce::CriticalSection& processLock)
{
    auto fault = checkImpulseFile (path, maximumImpulseSeconds);
    if (fault.isNotEmpty())
        return fault;

    const juce::ScopedLock handOver (processLock);
    convolution.loadImpulseResponse (juce::File (path), juce::dsp::Convolution::Stereo::no, juce::dsp::Convolution::Trim::yes, 0,
                                         juce::dsp::Convolution::Normalise::yes);
    return fault;
}

void ConvolutionReverb::bypass (float modulatorValue) noexcept
{
    lastModulatorValue = modulatorValue;
    resetPending = true;
}
} // namespace trv
