#pragma once

#include "services/PageAllocator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace trv
{
// What the reverb plays: the first channel of a file of at most maxChannels
// channels, recorded at minimumRate to maximumRate, of at most maxSeconds.
struct ImpulseBounds
{
    static constexpr int maxChannels = 64;
    static constexpr double minimumRate = 8000.0;
    static constexpr double maximumRate = 384000.0;
    double maxSeconds = 10.0;
};

// The facts that the header of an uncompressed audio file (WAV, also with
// WAVE_FORMAT_EXTENSIBLE, RF64, AIFF, AIFC) states, read by this parser alone.
struct ImpulseHeader
{
    enum class Encoding
    {
        signedLittle,
        signedBig,
        unsignedByte,
        floatLittle,
        floatBig,
    };

    int channels = 0;
    int bitsPerSample = 0; // the container: 8, 16, 24, 32 or 64
    double sampleRate = 0.0;
    juce::int64 claimedFrames = 0; // as the header states them
    juce::int64 frames = 0;        // those to decode: no more than the bytes hold whole
    size_t dataOffset = 0;
    Encoding encoding = Encoding::signedLittle;

    size_t bytesPerFrame() const noexcept { return (size_t) channels * (size_t) (bitsPerSample / 8); }
};

// Reads the header of WAV, RF64, AIFF or AIFC bytes and checks it against the
// bounds. A file cut short, or written to a pipe without its length, yields
// the whole frames its bytes hold of those claimed, before any chunks that
// follow audio of unstated length. Returns an empty text and fills header
// when the file can be played, else why not.
juce::String readImpulseHeader (const void* data, size_t size, const ImpulseBounds& bounds, ImpulseHeader& header);

// The first channel of an impulse file decoded, at its own rate; or the
// fault that refused it (samples then empty).
struct DecodedImpulse
{
    tsy::PageSamples samples; // the first channel
    double sampleRate = 0.0;
    juce::String fault;
};

// Decodes the bytes of an impulse file: WAV, RF64, AIFF and AIFC by this
// parser, FLAC and Ogg Vorbis by JUCE's readers over the bytes once their
// header has been checked against the bounds. Work and memory are bounded by
// the size of the bytes and by the bounds, whatever the header claims.
// shouldStop is asked between pieces of work; when it says yes the result is
// a fault. A file that holds fewer frames than its header claims is logged
// under name, the path or built-in name the bytes came from.
DecodedImpulse decodeImpulse (const void* data, size_t size, const ImpulseBounds& bounds,
                              const std::function<bool()>& shouldStop = {}, const juce::String& name = {});
} // namespace trv
