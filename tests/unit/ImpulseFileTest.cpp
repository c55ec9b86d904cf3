// Impulse files as writers leave them when they cannot seek back to their
// header (to a pipe), and files cut short: the whole frames the bytes hold
// are decoded, and the shortfall is logged under the file's name.

#include <gtest/gtest.h>

#include "CapturingLogger.h"
#include "ImpulseFileBytes.h"
#include "dsp/ImpulseFile.h"

#include <cmath>

namespace
{
using F = testing_support::ImpulseFileFields;

// The click ImpulseFileBytes writes on the first channel.
float clickAt (int frame)
{
    // The sign flips each frame and the level falls by a factor of e every 50: frame 0 is 0.5,
    // frame 1 about -0.4901. Decoding that slips by one frame therefore gets the wrong sign.
    return (float) (0.5 * std::exp (-(double) frame / 50.0) * (frame % 2 == 0 ? 1.0 : -1.0));
}

// What editors write after the audio: a WAV INFO list, or an AIFF
// annotation; 36 and 24 bytes.
std::string infoList()
{
    using namespace testing_support::impulse_bytes;
    const std::string comment = "a room, measured";
    std::string info = "INFOICMT";
    put (info, comment.size(), 4, false);
    return chunk ("LIST", info + comment, false, info.size() + comment.size());
}

std::string annotation()
{
    return testing_support::impulse_bytes::chunk ("ANNO", "a room, measured", true, 16);
}

// Builds a file from the default fields as changed by shape. The cut comes off the finished bytes,
// so the header goes on stating the uncut sizes; it must not exceed the file's length, as the
// subtraction is unsigned.
std::string bytesOf (void (*shape) (F&), size_t cut)
{
    F f;
    shape (f);
    auto bytes = testing_support::makeImpulseFile (f);
    bytes.resize (bytes.size() - cut);
    return bytes;
}
} // namespace

TEST (ImpulseFile, FilesCutShortOrWrittenToAPipeDecodeTheWholeFramesTheyHold)
{
    struct Case
    {
        const char* name;
        void (*shape) (F&);
        size_t cut;               // bytes taken off the end
        juce::int64 claimed;      // frames the warning names; -1 for none
        int frames;
    };
    // The cuts are counted from 100 held frames. Stereo 24-bit frames take 6 bytes, so 600 - 7 =
    // 593 bytes hold 98 of them; 50 bytes off 200 leave 75 frames of 2 bytes. A stated size
    // becomes a claim by the same division, 0xffffffff / 6 being 715827882 frames.
    const Case cases[] = {
        { "wav16-sizes-0.wav", [] (F& f) { f.statedDataSize = f.statedFileSize = 0; }, 0, 0, 100 },
        { "wav24-stereo-sizes-ffffffff.wav", [] (F& f) { f.bits = 24; f.channels = 2; f.statedDataSize = f.statedFileSize = 0xffffffff; },
          0, 0xffffffff / 6, 100 },
        { "wav-float-size-7ffff000.wav", [] (F& f) { f.bits = 32; f.floating = true; f.statedDataSize = 0x7ffff000; }, 0, 0x7ffff000 / 4, 100 },
        { "wav-riff-size-ffffffff.wav", [] (F& f) { f.statedFileSize = 0xffffffff; }, 0, -1, 100 },
        { "wav-claims-less.wav", [] (F& f) { f.claimedFrames = 60; }, 0, -1, 60 },
        { "extensible24-stereo-cut-mid-frame.wav", [] (F& f) { f.kind = F::extensible; f.bits = 24; f.channels = 2; }, 7, 100, 98 },
        { "rf64-32-ds64-size-0.wav", [] (F& f) { f.kind = F::rf64; f.bits = 32; f.statedDataSize = 0; }, 0, 0, 100 },
        { "rf64-cut-short.wav", [] (F& f) { f.kind = F::rf64; }, 50, 100, 75 },
        { "aiff-all-sizes-0.aif", [] (F& f) { f.kind = F::aiff; f.claimedFrames = 0; f.statedDataSize = f.statedFileSize = 0; }, 0, 0, 100 },
        { "aiff24-ssnd-size-0.aif", [] (F& f) { f.kind = F::aiff; f.bits = 24; f.statedDataSize = 0; }, 0, -1, 100 },
        { "aifc-float-stereo-cut-mid-frame.aif", [] (F& f) { f.kind = F::aifc; f.bits = 32; f.floating = true; f.channels = 2; }, 3, 100, 99 },
        // Chunks after audio of unstated length end it.
        { "wav16-data-size-0-then-list.wav", [] (F& f) { f.heldFrames = 1000; f.statedDataSize = 0; f.trailingChunks = infoList(); }, 0, 0, 1000 },
        { "wav-double-data-size-0-then-list.wav",
          [] (F& f) { f.bits = 64; f.floating = true; f.heldFrames = 1002; f.statedDataSize = 0; f.trailingChunks = infoList(); }, 0, 0, 1002 },
        { "wav24-stereo-size-ffffffff-then-list-and-odd-junk.wav",
          [] (F& f) {
              f.bits = 24; f.channels = 2; f.statedDataSize = 0xffffffff;
              // The last chunk has an odd length, so the run of chunks must be followed to the end
              // with padding in mind. Taken for audio, the 36 bytes of the LIST alone would add 6
              // frames.
              f.trailingChunks = infoList() + testing_support::impulse_bytes::chunk ("JUNK", "odd", false, 3);
          },
          0, 0xffffffff / 6, 100 },
        { "rf64-ds64-size-0-then-list.wav", [] (F& f) { f.kind = F::rf64; f.statedDataSize = 0; f.trailingChunks = infoList(); }, 0, 0, 100 },
        { "aiff-all-sizes-0-then-anno.aif",
          [] (F& f) { f.kind = F::aiff; f.claimedFrames = 0; f.statedDataSize = f.statedFileSize = 0; f.trailingChunks = annotation(); }, 0, 0, 100 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = bytesOf (c.shape, c.cut);
        // Made anew for each case and before the decoding, so that the count of one line further
        // down covers this file alone.
        testing_support::CapturingLogger log;
        const auto decoded = trv::decodeImpulse (bytes.data(), bytes.size(), trv::ImpulseBounds {}, {}, c.name);
        EXPECT_EQ (decoded.fault, juce::String());
        EXPECT_EQ ((int) decoded.samples.size(), c.frames);
        // Goes on to the next case, as the indices below could lie past the end of a shorter
        // result.
        if ((int) decoded.samples.size() != c.frames)
            continue;
        // The samples hold one value per frame, stereo or not, and are compared with the first
        // channel's click. The tolerance of 1.0e-4 leaves room for the 16-bit step of about
        // 3.1e-5.
        for (const int frame : { 0, 1, c.frames - 1 })
            EXPECT_NEAR (decoded.samples[(size_t) frame], clickAt (frame), 1.0e-4f) << "frame " << frame;

        if (c.claimed < 0)
        {
            // Nothing is logged when the audio covers the frames the header claims, even if
            // another size field is wrong, nor when the header claims fewer, 60 of 100.
            EXPECT_EQ (log.text(), juce::String());
        }
        else
        {
            EXPECT_EQ (log.lines.size(), 1) << log.text();
            EXPECT_TRUE (log.text().contains ("[" + juce::String (c.name) + "]")) << log.text();
            EXPECT_TRUE (log.text().contains ("claims " + juce::String (c.claimed) + " frames")) << log.text();
            EXPECT_TRUE (log.text().contains ("holds " + juce::String (c.frames))) << log.text();
        }
    }
}

TEST (ImpulseFile, WhatHoldsNoWholeFrameOrRunsTooLongIsRefusedWithTheReason)
{
    struct Refusal
    {
        void (*shape) (F&);
        size_t cut;
        const char* fault;
    };
    // One 6-byte frame cut by 1 byte leaves 5, less than a whole frame. The AIFF file cut by 4
    // ends within the 8 bytes of offset and block size that precede SSND audio. At 8000 Hz the
    // limit of 10 s is 80000 frames, which 80001 passes by one.
    const Refusal refusals[] = {
        { [] (F& f) { f.bits = 24; f.channels = 2; f.heldFrames = 1; }, 1, "no whole frame of audio where the header claims 100 frames" },
        { [] (F& f) { f.heldFrames = 0; f.statedDataSize = 0; }, 0, "no audio" },
        { [] (F& f) { f.heldFrames = 0; f.statedDataSize = 0; f.trailingChunks = infoList(); }, 0, "no audio" },
        { [] (F& f) { f.kind = F::aiff; f.heldFrames = 0; f.statedDataSize = 0; }, 4, "a short SSND chunk" },
        { [] (F& f) { f.kind = F::aiff; f.claimedFrames = 0; f.heldFrames = 0; f.statedDataSize = 0; f.trailingChunks = annotation(); }, 0, "no audio" },
        { [] (F& f) { f.sampleRate = 8000.0; f.heldFrames = 80001; f.statedDataSize = f.statedFileSize = 0xffffffff; }, 0, "more than 10 s" },
        { [] (F& f) { f.kind = F::aifc; f.sampleRate = 8000.0; f.heldFrames = 80001; f.claimedFrames = 200000; }, 0, "more than 10 s" },
    };
    for (const auto& r : refusals)
    {
        SCOPED_TRACE (r.fault);
        const auto bytes = bytesOf (r.shape, r.cut);
        const auto decoded = trv::decodeImpulse (bytes.data(), bytes.size(), trv::ImpulseBounds { 10.0 });
        EXPECT_TRUE (decoded.fault.contains (r.fault)) << decoded.fault;
        EXPECT_EQ ((int) decoded.samples.size(), 0);
    }
}

// A data size of 0 leaves open where the audio ends. The bytes behind it count as chunks only if
// each has a printable tag and their sizes lead to the end of the file; one misfit makes all of
// them audio.
TEST (ImpulseFile, BytesAfterAudioOfUnstatedLengthAreChunksOnlyWhenTheyRunAsChunksToTheEnd)
{
    using testing_support::impulse_bytes::put;
    const auto header = [] (const char* tag, std::uint64_t size) {
        std::string out (tag, 4);
        put (out, size, 4, false);
        return out;
    };
    struct Case
    {
        const char* name;
        std::string after; // the bytes after 100 frames of 16-bit audio in a data chunk of size 0
        bool chunks;       // else they are audio
    };
    // LIST with INFO takes 12 bytes, so a size of 4 ends exactly at the end of the file, 5 runs
    // past it and 2 leaves 2 bytes over, too few for another chunk header.
    const Case cases[] = {
        { "a chunk", header ("LIST", 4) + "INFO", true },
        { "an odd chunk last, without its pad byte", header ("id3 ", 3) + "ID3", true },
        { "a chunk of nothing", header ("JUNK", 0), true },
        { "a size one past the end", header ("LIST", 5) + "INFO", false },
        { "a size that stops short of the end", header ("LIST", 2) + "INFO", false },
        { "an unprintable tag", header ("LI\x7fT", 4) + "INFO", false },
        { "a chunk, then bytes that are not one", infoList() + header ("\x01\x02\x03\x04", 0), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        F f;
        f.statedDataSize = 0;
        f.trailingChunks = c.after;
        const auto bytes = testing_support::makeImpulseFile (f);
        trv::ImpulseHeader h;
        EXPECT_EQ (trv::readImpulseHeader (bytes.data(), bytes.size(), trv::ImpulseBounds {}, h), juce::String());
        // Bytes taken for audio count at 2 per frame: the 12 of a LIST with a wrong size give 106
        // frames, and the 36 + 8 of the last case 122, its good first chunk included.
        EXPECT_EQ (h.frames, c.chunks ? 100 : 100 + (juce::int64) c.after.size() / 2);
    }
}
