#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace testing_support
{
// The header fields of an uncompressed audio file, free to say anything the
// fields can hold, and the audio it actually carries.
struct ImpulseFileFields
{
    enum Kind
    {
        wav,
        extensible,
        rf64,
        aiff,
        aifc,
    };

    Kind kind = wav;
    std::uint32_t channels = 1; // 16 bits in every format
    std::uint32_t bits = 16;    // 16 bits in every format
    double sampleRate = 48000.0;
    bool floating = false;
    std::uint64_t claimedFrames = 100; // the data size or frame count the header states
    std::uint64_t heldFrames = 100;    // the frames of audio the file holds
    // When not -1, what a writer to a pipe leaves in the data (RF64: ds64)
    // or SSND chunk's size and in the RIFF or FORM size, which it cannot
    // seek back to.
    std::int64_t statedDataSize = -1;
    std::int64_t statedFileSize = -1;
    std::uint32_t formatTag = 0;       // WAV formats: 0 gives PCM or float as `floating` says
    double decayFrames = 50.0;         // of the click on the first channel
    std::string trailingChunks;        // written after the data or SSND chunk, within the file's size
};

namespace impulse_bytes
{
inline void put (std::string& out, std::uint64_t value, int bytes, bool bigEndian)
{
    for (int i = 0; i < bytes; ++i)
    {
        // Fields wider than 64 bits take zeros above them.
        const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
        out += (char) (shift < 64 ? (value >> shift) & 0xff : 0);
    }
}

// The 80-bit extended float of an AIFF header.
inline void putExtended (std::string& out, double value)
{
    if (! (value > 0.0) || ! std::isfinite (value))
    {
        out.append (10, '\0');
        return;
    }
    int exponent = 0;
    const double fraction = std::frexp (value, &exponent); // value = fraction * 2^exponent, fraction in [0.5, 1)
    put (out, (std::uint64_t) (exponent - 1 + 16383), 2, true);
    put (out, (std::uint64_t) std::ldexp (fraction, 64), 8, true);
}

// A decaying click on the first channel, silence on the others.
inline std::string audio (const ImpulseFileFields& f, bool bigEndian)
{
    const auto bytes = (f.bits + 7) / 8;
    std::string out;
    out.reserve ((size_t) (f.heldFrames * f.channels * bytes));
    for (std::uint64_t frame = 0; frame < f.heldFrames; ++frame)
        for (std::uint32_t c = 0; c < f.channels; ++c)
        {
            const double value = c == 0 ? 0.5 * std::exp (-(double) frame / f.decayFrames) * (frame % 2 == 0 ? 1.0 : -1.0) : 0.0;
            if (f.floating && bytes == 4)
            {
                const float v = (float) value;
                std::uint32_t word;
                std::memcpy (&word, &v, 4);
                put (out, word, 4, bigEndian);
            }
            else if (f.floating && bytes == 8)
            {
                std::uint64_t word;
                std::memcpy (&word, &value, 8);
                put (out, word, 8, bigEndian);
            }
            else if (bytes > 0)
            {
                const auto scaled = (std::int64_t) std::llround (value * std::ldexp (1.0, std::min (8 * (int) bytes, 64) - 1));
                const auto word = bytes == 1 && ! bigEndian ? (std::uint64_t) (scaled + 128) : (std::uint64_t) scaled;
                put (out, word, (int) bytes, bigEndian);
            }
        }
    return out;
}

inline std::string chunk (const char* id, const std::string& body, bool bigEndian, std::uint64_t claimedSize)
{
    std::string out (id, 4);
    put (out, claimedSize, 4, bigEndian);
    out += body;
    if (body.size() % 2 != 0)
        out += '\0';
    return out;
}
} // namespace impulse_bytes

// The bytes of the file the fields describe.
inline std::string makeImpulseFile (const ImpulseFileFields& f)
{
    using namespace impulse_bytes;
    const auto frameBytes = (std::uint64_t) f.channels * ((f.bits + 7) / 8);
    const auto claimedBytes = f.claimedFrames * frameBytes;

    if (f.kind == ImpulseFileFields::aiff || f.kind == ImpulseFileFields::aifc)
    {
        std::string common;
        put (common, f.channels, 2, true);
        put (common, f.claimedFrames, 4, true);
        put (common, f.bits, 2, true);
        putExtended (common, f.sampleRate);
        if (f.kind == ImpulseFileFields::aifc)
        {
            common += f.floating ? (f.bits == 64 ? "fl64" : "fl32") : "NONE";
            common += std::string ("\0\0", 2); // an empty name
        }
        std::string sound (8, '\0'); // offset and block size
        sound += audio (f, true);
        const auto body = chunk ("COMM", common, true, common.size())
                          + chunk ("SSND", sound, true, f.statedDataSize != -1 ? (std::uint64_t) f.statedDataSize : 8 + claimedBytes)
                          + f.trailingChunks;
        std::string out = "FORM";
        put (out, f.statedFileSize != -1 ? (std::uint64_t) f.statedFileSize : 4 + body.size(), 4, true);
        out += f.kind == ImpulseFileFields::aifc ? "AIFC" : "AIFF";
        return out + body;
    }

    const bool extensible = f.kind == ImpulseFileFields::extensible;
    const auto tag = f.formatTag != 0 ? f.formatTag : (f.floating ? 3u : 1u);
    std::string format;
    put (format, extensible ? 0xfffeu : tag, 2, false);
    put (format, f.channels, 2, false);
    put (format, (std::uint64_t) std::min (f.sampleRate, 4294967295.0), 4, false);
    put (format, (std::uint64_t) (f.sampleRate * (double) frameBytes) & 0xffffffffu, 4, false);
    put (format, frameBytes & 0xffff, 2, false);
    put (format, f.bits, 2, false);
    if (extensible)
    {
        put (format, 22, 2, false);
        put (format, f.bits, 2, false);
        put (format, 0, 4, false);
        put (format, tag, 4, false);
        format += std::string ("\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 12);
    }

    const auto data = audio (f, false);
    const bool rf64 = f.kind == ImpulseFileFields::rf64;
    const auto dataSize = f.statedDataSize != -1 ? (std::uint64_t) f.statedDataSize : claimedBytes;
    std::string body;
    if (rf64)
    {
        std::string ds64;
        put (ds64, 4 + 36 + 8 + format.size() + 8 + data.size() + f.trailingChunks.size(), 8, false);
        put (ds64, dataSize, 8, false);
        put (ds64, f.claimedFrames, 8, false);
        put (ds64, 0, 4, false);
        body += chunk ("ds64", ds64, false, ds64.size());
    }
    body += chunk ("fmt ", format, false, format.size());
    body += chunk ("data", data, false, rf64 ? 0xffffffffu : dataSize & 0xffffffffu);
    body += f.trailingChunks;
    std::string out = rf64 ? "RF64" : "RIFF";
    put (out, rf64 ? 0xffffffffu : f.statedFileSize != -1 ? (std::uint64_t) f.statedFileSize : (4 + body.size()) & 0xffffffffu, 4, false);
    return out + "WAVE" + body;
}

inline bool writeImpulseFile (const juce::File& file, const std::string& bytes)
{
    return file.replaceWithData (bytes.data(), bytes.size());
}
} // namespace testing_support
