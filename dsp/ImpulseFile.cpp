#include "dsp/ImpulseFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>

#include "services/Logger.h"

namespace trv
{
namespace
{
// Byte readers over a range already known to hold the bytes read.
juce::uint32 impulseLe16 (const unsigned char* p) { return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8); }
juce::uint32 impulseLe32 (const unsigned char* p) { return impulseLe16 (p) | (impulseLe16 (p + 2) << 16); }
juce::uint64 impulseLe64 (const unsigned char* p) { return (juce::uint64) impulseLe32 (p) | ((juce::uint64) impulseLe32 (p + 4) << 32); }
juce::uint32 impulseBe16 (const unsigned char* p) { return ((juce::uint32) p[0] << 8) | (juce::uint32) p[1]; }
juce::uint32 impulseBe32 (const unsigned char* p) { return (impulseBe16 (p) << 16) | impulseBe16 (p + 2); }
juce::uint64 impulseBe64 (const unsigned char* p) { return ((juce::uint64) impulseBe32 (p) << 32) | (juce::uint64) impulseBe32 (p + 4); }
bool impulseTagIs (const unsigned char* p, const char* tag) { return std::memcmp (p, tag, 4) == 0; }

// The 80-bit extended float of an AIFF "COMM" chunk; not finite gives -1.
double impulseExtendedRate (const unsigned char* p)
{
    const auto exponent = (int) (impulseBe16 (p) & 0x7fff);
    const auto mantissa = impulseBe64 (p + 2);
    if (exponent == 0x7fff)
        return -1.0;
    const auto magnitude = std::ldexp ((double) mantissa, exponent - 16383 - 63);
    return (p[0] & 0x80) != 0 ? -magnitude : magnitude;
}

// Whether the n bytes from p are whole chunks to the last byte: each a tag of
// four printable characters and a length within the bytes left, the last
// chunk ending exactly at the end (its pad byte may be missing). Audio is
// binary and an impulse's tail is quiet, far from printable, so sample bytes
// pass this only by a rare coincidence; bytes that merely look like one chunk
// and then go on as something else are audio. A few chunks follow audio at
// most: the cap keeps a search of every offset linear in the bytes.
bool impulseAreWholeChunks (const unsigned char* p, juce::uint64 n, bool bigEndian)
{
    juce::uint64 pos = 0;
    for (int chunks = 0; chunks < 16 && pos + 8 <= n; ++chunks)
    {
        // Without early exits: over audio bytes those branches go either way.
        unsigned printable = 1;
        for (int i = 0; i < 4; ++i)
            printable &= (unsigned) ((unsigned) (p[pos + i] - 0x20) < 0x5f);
        if (printable == 0)
            return false;
        const juce::uint64 length = bigEndian ? impulseBe32 (p + pos + 4) : impulseLe32 (p + pos + 4);
        const auto end = pos + 8 + length;
        if (end > n)
            return false;
        pos = end + (length & 1);
        if (end == n || pos == n)
            return true;
    }
    return false;
}

// The length of a data or SSND chunk whose body, at an even offset, starts
// at p, held bytes before the end of the file. A file cut short ends within
// the stated length: the chunk runs to the end. A writer that cannot seek
// back (one writing to a pipe) leaves 0, 0x7ffff000 or 0xffffffff, which say
// nothing of where the audio ends: the chunk runs to the end, where such a
// writer stops, or to the first even offset from which the rest is whole
// chunks, as an editor appends them (after an empty data chunk too).
juce::uint64 impulseAudioChunkLength (const unsigned char* p, juce::uint64 stated, juce::uint64 held, bool bigEndian)
{
    const bool placeholder = stated == 0 || stated == 0x7ffff000u || stated == 0xffffffffu;
    if (! placeholder)
        return std::min (stated, held);
    for (juce::uint64 length = 0; length + 8 <= held; length += 2)
        if (impulseAreWholeChunks (p + length, held - length, bigEndian))
            return length;
    return held;
}

// The frames decoded of those a header claims: a file cut short, or written
// without its length, holds only the whole frames its bytes reach to; a claim
// of 0 is such a writer's placeholder. Trailing bytes after the claim are
// other chunks.
juce::int64 impulseFramesHeld (juce::uint64 claimedFrames, juce::uint64 heldBytes, size_t bytesPerFrame)
{
    const auto held = heldBytes / bytesPerFrame;
    return (juce::int64) (claimedFrames == 0 || claimedFrames > held ? held : claimedFrames);
}

juce::int64 impulseClaimedFrames (juce::uint64 claimedBytes, size_t bytesPerFrame)
{
    return (juce::int64) std::min<juce::uint64> (claimedBytes / bytesPerFrame, (juce::uint64) 1 << 62);
}

// The container, rate, channels and the frames to decode against the bounds.
juce::String checkImpulseFacts (const ImpulseHeader& h, const ImpulseBounds& bounds)
{
    if (h.channels < 1 || h.channels > ImpulseBounds::maxChannels)
        return juce::String (h.channels) + " channels (1 to " + juce::String (ImpulseBounds::maxChannels) + " play)";
    if (! (h.sampleRate >= ImpulseBounds::minimumRate && h.sampleRate <= ImpulseBounds::maximumRate))
        return "a sample rate of " + juce::String (h.sampleRate) + " Hz (" + juce::String (ImpulseBounds::minimumRate)
               + " to " + juce::String (ImpulseBounds::maximumRate) + " play)";
    if (h.frames < 1)
        return h.claimedFrames > 0 ? "no whole frame of audio where the header claims " + juce::String (h.claimedFrames) + " frames"
                                   : juce::String ("no audio");
    if ((double) h.frames > bounds.maxSeconds * h.sampleRate)
        return "more than " + juce::String (bounds.maxSeconds) + " s of audio";
    return {};
}

// Walks the chunks after a 12-byte file header: visit gets each chunk's
// start, the offset of its body, its stated length (which it may replace, as
// RF64 does for the data chunk) and the bytes held from the body on, and may
// return a fault. The walk stops at a chunk that claims to reach past the end.
template <typename Visit>
juce::String walkImpulseChunks (const unsigned char* p, size_t size, bool bigEndian, Visit&& visit)
{
    juce::uint64 pos = 12;
    while (pos + 8 <= size)
    {
        const auto body = pos + 8;
        juce::uint64 length = bigEndian ? impulseBe32 (p + pos + 4) : impulseLe32 (p + pos + 4);
        if (auto fault = visit (p + pos, body, length, (juce::uint64) size - body); fault.isNotEmpty())
            return fault;
        if (length >= (juce::uint64) size)
            break;
        pos = body + length + (length & 1);
    }
    return {};
}

juce::String readWaveHeader (const unsigned char* p, size_t size, const ImpulseBounds& bounds, ImpulseHeader& h)
{
    const bool rf64 = impulseTagIs (p, "RF64");
    juce::uint64 rf64DataBytes = 0;
    bool haveFormat = false, haveData = false;
    juce::uint32 formatTag = 0, blockAlign = 0;
    juce::uint64 dataBytes = 0, claimedBytes = 0;

    const auto walked = walkImpulseChunks (p, size, false, [&] (const unsigned char* chunk, juce::uint64 body, juce::uint64& length, juce::uint64 held) -> juce::String
    {
        if (impulseTagIs (chunk, "ds64") && rf64)
        {
            if (length < 24 || held < 24)
                return "a short ds64 chunk";
            rf64DataBytes = impulseLe64 (p + body + 8);
        }
        else if (impulseTagIs (chunk, "fmt ") && ! haveFormat)
        {
            if (length < 16 || held < 16)
                return "a short format chunk";
            const auto* f = p + body;
            formatTag = impulseLe16 (f);
            h.channels = (int) impulseLe16 (f + 2);
            h.sampleRate = (double) impulseLe32 (f + 4);
            blockAlign = impulseLe16 (f + 12);
            h.bitsPerSample = (int) impulseLe16 (f + 14);
            if (formatTag == 0xfffe)
            {
                if (length < 40 || held < 40)
                    return "a short extensible format chunk";
                // The sub-format GUID: the format tag, then the standard or
                // the ambisonic suffix.
                static const unsigned char standard[] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
                static const unsigned char ambisonic[] = { 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };
                if (std::memcmp (f + 26, standard, sizeof (standard)) != 0 && std::memcmp (f + 26, ambisonic, sizeof (ambisonic)) != 0)
                    return "an unknown sub-format";
                formatTag = impulseLe16 (f + 24);
            }
            haveFormat = true;
        }
        else if (impulseTagIs (chunk, "data") && ! haveData)
        {
            if (rf64 && length == 0xffffffffu)
                length = rf64DataBytes;
            claimedBytes = length;
            length = impulseAudioChunkLength (p + body, length, held, false);
            h.dataOffset = (size_t) body;
            dataBytes = length;
            haveData = true;
        }
        return {};
    });
    if (walked.isNotEmpty())
        return walked;

    if (! haveFormat || ! haveData)
        return "no format or no data chunk";

    if (formatTag == 1)
    {
        if (h.bitsPerSample != 8 && h.bitsPerSample != 16 && h.bitsPerSample != 24 && h.bitsPerSample != 32)
            return juce::String (h.bitsPerSample) + " bits per sample";
        h.encoding = h.bitsPerSample == 8 ? ImpulseHeader::Encoding::unsignedByte : ImpulseHeader::Encoding::signedLittle;
    }
    else if (formatTag == 3)
    {
        if (h.bitsPerSample != 32 && h.bitsPerSample != 64)
            return juce::String (h.bitsPerSample) + " bits per floating-point sample";
        h.encoding = ImpulseHeader::Encoding::floatLittle;
    }
    else
    {
        return "format " + juce::String ((int) formatTag) + ", which is not PCM or floating point";
    }

    if (h.channels >= 1 && blockAlign != h.bytesPerFrame())
        return "a frame of " + juce::String ((int) blockAlign) + " bytes for " + juce::String (h.channels) + " channels of "
               + juce::String (h.bitsPerSample) + " bits";
    if (h.channels >= 1)
    {
        h.claimedFrames = impulseClaimedFrames (claimedBytes, h.bytesPerFrame());
        h.frames = impulseFramesHeld ((juce::uint64) h.claimedFrames, dataBytes, h.bytesPerFrame());
    }
    return checkImpulseFacts (h, bounds);
}

juce::String readAiffHeader (const unsigned char* p, size_t size, const ImpulseBounds& bounds, ImpulseHeader& h)
{
    const bool compressed = impulseTagIs (p + 8, "AIFC");
    bool haveCommon = false, haveSound = false;
    juce::uint64 soundBytes = 0;
    h.encoding = ImpulseHeader::Encoding::signedBig;
    bool floating = false;

    const auto walked = walkImpulseChunks (p, size, true, [&] (const unsigned char* chunk, juce::uint64 body, juce::uint64& length, juce::uint64 held) -> juce::String
    {
        if (impulseTagIs (chunk, "COMM") && ! haveCommon)
        {
            if (length < 18 || held < 18)
                return "a short COMM chunk";
            const auto* c = p + body;
            h.channels = (int) impulseBe16 (c);
            h.claimedFrames = (juce::int64) impulseBe32 (c + 2);
            const auto bits = (int) impulseBe16 (c + 6);
            h.sampleRate = impulseExtendedRate (c + 8);
            if (compressed)
            {
                if (length < 22 || held < 22)
                    return "a short AIFC COMM chunk";
                const auto* type = c + 18;
                if (impulseTagIs (type, "sowt"))
                    h.encoding = ImpulseHeader::Encoding::signedLittle;
                else if (impulseTagIs (type, "fl32") || impulseTagIs (type, "FL32") || impulseTagIs (type, "fl64") || impulseTagIs (type, "FL64"))
                    floating = true;
                else if (! impulseTagIs (type, "NONE") && ! impulseTagIs (type, "twos"))
                    return "an AIFC compression that is not plain samples";
            }
            if (floating)
            {
                h.encoding = ImpulseHeader::Encoding::floatBig;
                h.bitsPerSample = (impulseTagIs (c + 18, "fl64") || impulseTagIs (c + 18, "FL64")) ? 64 : 32;
            }
            else
            {
                if (bits < 1 || bits > 32)
                    return juce::String (bits) + " bits per sample";
                // Samples narrower than their container are left-justified in it.
                h.bitsPerSample = (bits + 7) / 8 * 8;
            }
            haveCommon = true;
        }
        else if (impulseTagIs (chunk, "SSND") && ! haveSound)
        {
            length = impulseAudioChunkLength (p + body, length, held, true);
            if (length < 8)
                return "a short SSND chunk";
            const juce::uint64 offset = impulseBe32 (p + body);
            if (offset > length - 8)
                return "an SSND offset beyond its chunk";
            h.dataOffset = (size_t) (body + 8 + offset);
            soundBytes = length - 8 - offset;
            haveSound = true;
        }
        return {};
    });
    if (walked.isNotEmpty())
        return walked;

    if (! haveCommon || ! haveSound)
        return "no COMM or no SSND chunk";
    if (h.channels >= 1)
        h.frames = impulseFramesHeld ((juce::uint64) h.claimedFrames, soundBytes, h.bytesPerFrame());
    return checkImpulseFacts (h, bounds);
}

// One sample of the first channel of frame f.
float impulseSampleAt (const unsigned char* s, const ImpulseHeader& h)
{
    using E = ImpulseHeader::Encoding;
    const auto bytes = h.bitsPerSample / 8;
    if (h.encoding == E::unsignedByte)
        return ((float) s[0] - 128.0f) / 128.0f;
    if (h.encoding == E::floatLittle || h.encoding == E::floatBig)
    {
        const bool little = h.encoding == E::floatLittle;
        if (bytes == 4)
        {
            const auto bits = little ? impulseLe32 (s) : impulseBe32 (s);
            float value;
            std::memcpy (&value, &bits, sizeof (value));
            return value;
        }
        const auto bits = little ? impulseLe64 (s) : impulseBe64 (s);
        double value;
        std::memcpy (&value, &bits, sizeof (value));
        return (float) value;
    }

    // Signed integers: gathered into the top of 32 bits, then scaled.
    juce::uint32 word = 0;
    for (int i = 0; i < bytes; ++i)
    {
        const auto byte = (juce::uint32) (h.encoding == E::signedLittle ? s[bytes - 1 - i] : s[i]);
        word |= byte << (24 - 8 * i);
    }
    return (float) ((double) (juce::int32) word / 2147483648.0);
}

DecodedImpulse impulseFault (const juce::String& fault)
{
    DecodedImpulse result;
    result.fault = fault;
    return result;
}

constexpr int impulseFramesPerPiece = 1 << 16;

bool impulseHasOnlyFiniteSamples (const tsy::PageSamples& samples)
{
    const auto* s = samples.data();
    for (size_t i = 0; i < samples.size(); ++i)
        if (! std::isfinite (s[i]))
            return false;
    return true;
}

// FLAC and Ogg Vorbis: the libraries parse their own headers; what they
// report is held to the same bounds before anything is decoded.
DecodedImpulse decodeCompressedImpulse (juce::AudioFormat& format, const void* data, size_t size, const ImpulseBounds& bounds,
                                        const std::function<bool()>& shouldStop)
{
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (data, size, false), true));
    if (reader == nullptr)
        return impulseFault ("an unreadable " + format.getFormatName() + " header");

    ImpulseHeader h;
    h.channels = (int) reader->numChannels;
    h.sampleRate = reader->sampleRate;
    h.frames = h.claimedFrames = reader->lengthInSamples;
    h.bitsPerSample = 8;
    // The bytes bound a compressed stream's frames only loosely: the
    // duration bound does the rest.
    if (auto fault = checkImpulseFacts (h, bounds); fault.isNotEmpty())
        return impulseFault (fault);

    DecodedImpulse result;
    result.sampleRate = h.sampleRate;
    result.samples.resize ((size_t) h.frames);
    for (juce::int64 start = 0; start < h.frames; start += impulseFramesPerPiece)
    {
        if (shouldStop && shouldStop())
            return impulseFault ("stopped");
        const auto n = (int) std::min<juce::int64> (impulseFramesPerPiece, h.frames - start);
        float* dest[] = { result.samples.data() + start };
        if (! reader->read (dest, 1, start, n))
            return impulseFault ("audio that cannot be decoded");
    }
    return result;
}
} // namespace

juce::String readImpulseHeader (const void* data, size_t size, const ImpulseBounds& bounds, ImpulseHeader& header)
{
    header = {};
    const auto* p = static_cast<const unsigned char*> (data);
    if (p == nullptr || size < 12)
        return "too short for an audio file";
    if ((impulseTagIs (p, "RIFF") || impulseTagIs (p, "RF64")) && impulseTagIs (p + 8, "WAVE"))
        return readWaveHeader (p, size, bounds, header);
    if (impulseTagIs (p, "FORM") && (impulseTagIs (p + 8, "AIFF") || impulseTagIs (p + 8, "AIFC")))
        return readAiffHeader (p, size, bounds, header);
    return "not a WAV or AIFF file";
}

DecodedImpulse decodeImpulse (const void* data, size_t size, const ImpulseBounds& bounds, const std::function<bool()>& shouldStop,
                              const juce::String& name)
{
    const auto* p = static_cast<const unsigned char*> (data);
    DecodedImpulse result;
    if (p != nullptr && size >= 4 && (impulseTagIs (p, "fLaC") || impulseTagIs (p, "OggS")))
    {
        juce::FlacAudioFormat flac;
        juce::OggVorbisAudioFormat ogg;
        result = decodeCompressedImpulse (impulseTagIs (p, "fLaC") ? static_cast<juce::AudioFormat&> (flac) : ogg, data, size, bounds, shouldStop);
    }
    else
    {
        ImpulseHeader h;
        if (auto fault = readImpulseHeader (data, size, bounds, h); fault.isNotEmpty())
            return impulseFault (fault);
        if (h.frames != h.claimedFrames)
            tsy::Logger::log ("Impulse response [" + name + "]: the header claims " + juce::String (h.claimedFrames)
                                  + " frames where the file holds " + juce::String (h.frames) + "; those are played",
                              tsy::Logger::ordinaryTag, 2);

        result.sampleRate = h.sampleRate;
        result.samples.resize ((size_t) h.frames);
        auto* out = result.samples.data();
        const auto frameBytes = h.bytesPerFrame();
        for (juce::int64 start = 0; start < h.frames; start += impulseFramesPerPiece)
        {
            if (shouldStop && shouldStop())
                return impulseFault ("stopped");
            const auto end = std::min<juce::int64> (h.frames, start + impulseFramesPerPiece);
            for (auto f = start; f < end; ++f)
                out[f] = impulseSampleAt (p + h.dataOffset + (size_t) f * frameBytes, h);
        }
    }

    if (result.fault.isEmpty() && ! impulseHasOnlyFiniteSamples (result.samples))
        return impulseFault ("samples that are not finite numbers");
    return result;
}
} // namespace trv
