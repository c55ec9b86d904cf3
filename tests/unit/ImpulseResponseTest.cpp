/*
 * Decodes the four WAV files built into the binary and checks them against one table of expected
 * formats and decay times, which each test walks. Samples go from the embedded bytes through a
 * reader into a float buffer; for the decay, every channel is then filtered to an octave band,
 * squared and integrated backwards to a decay time. The loudest sample serves as the direct sound
 * from which the tail and the peak are judged. The tests share only constant data, so their order
 * does not matter.
 */
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include "BinaryData.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

// Measures the reverb's built-in impulse responses as one would a room: decay
// per octave band, stereo decorrelation and level. The targets are the rooms'
// RT60 tables that tools/make_impulse_responses.py builds them to.
namespace
{
// The order is shared with each room's rt60 and with the measured times: index 2 is 500 Hz and 6
// is 8 kHz, which the decay test relies on by number.
constexpr std::array<double, 7> bandCentres { 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 };

struct Room
{
    const char* name; // as the engine registers it
    const char* data;
    int size;
    int fileBytes;
    int channels;
    double sampleRate;
    int bits;
    std::array<double, bandCentres.size()> rt60; // seconds per octave band
};

const Room rooms[] = {
    { "Hall", BinaryData::CasaGrandeDomesArizona_wav, BinaryData::CasaGrandeDomesArizona_wavSize, 789380, 2, 48000.0, 16,
      { 2.6, 2.5, 2.3, 2.1, 1.8, 1.4, 0.9 } },
    { "Courtyard", BinaryData::HumanitiesCourtyardCalifornia_wav, BinaryData::HumanitiesCourtyardCalifornia_wavSize, 244748, 1,
      48000.0, 24, { 1.4, 1.35, 1.3, 1.2, 1.05, 0.9, 0.65 } },
    { "Hallway", BinaryData::GraffitiHallwayUCSanDiegoCalifornia_wav, BinaryData::GraffitiHallwayUCSanDiegoCalifornia_wavSize,
      567734, 2, 44100.0, 24, { 1.7, 1.65, 1.6, 1.5, 1.35, 1.1, 0.8 } },
    { "Submarine", BinaryData::B39SubmarineEngineRoom_wav, BinaryData::B39SubmarineEngineRoom_wavSize, 91824, 1, 44100.0, 16,
      { 0.55, 0.62, 0.68, 0.7, 0.66, 0.58, 0.45 } },
};

std::unique_ptr<juce::AudioFormatReader> openReader (const Room& room)
{
    // The stream reads the embedded bytes without copying them, which works as they live as long
    // as the program. The reader owns the stream; the last argument deletes it if opening fails,
    // and the result is then null.
    return std::unique_ptr<juce::AudioFormatReader> (juce::WavAudioFormat().createReaderFor (
        new juce::MemoryInputStream (room.data, (size_t) room.size, false), true));
}

juce::AudioBuffer<float> decode (const Room& room)
{
    const auto reader = openReader (room);
    juce::AudioBuffer<float> buffer;
    // Without a reader the buffer stays at 0 channels and 0 samples, which the tests catch by
    // their checks on channels, samples or the number of stereo rooms.
    if (reader != nullptr)
    {
        buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    }
    return buffer;
}

// Energy of one channel in the octave band around `centre`: fourth-order
// Butterworth high- and low-passes at the band's edges.
std::vector<double> bandEnergy (const float* samples, int numSamples, double sampleRate, double centre)
{
    using Coefficients = juce::dsp::IIR::Coefficients<double>;
    // A fourth-order Butterworth filter is two second-order sections with these Qs, 1 / (2 cos (pi
    // / 8)) and 1 / (2 cos (3 pi / 8)).
    constexpr double butterworthQs[] = { 0.54119610014619701, 1.3065629648763764 };
    // Half an octave to each side: the 1000 Hz band runs from about 707 to 1414 Hz.
    const auto edge = std::sqrt (2.0);
    std::array<juce::dsp::IIR::Filter<double>, 4> filters;
    for (size_t i = 0; i < 2; ++i)
    {
        filters[i].coefficients = Coefficients::makeHighPass (sampleRate, centre / edge, butterworthQs[i]);
        filters[2 + i].coefficients = Coefficients::makeLowPass (sampleRate, centre * edge, butterworthQs[i]);
    }

    std::vector<double> energy ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        auto x = (double) samples[i];
        for (auto& filter : filters)
            x = filter.processSample (x);
        energy[(size_t) i] = x * x;
    }
    return energy;
}

// RT60 by Schroeder's backward integration, from a straight line fitted to the
// decay curve between -5 and -25 dB (T20).
double reverberationTime (const std::vector<double>& energy, double sampleRate)
{
    // Each entry is the energy from that sample to the end: energies of 4, 2, 1 give 7, 3, 1 and a
    // total of 7. The countdown tests i before lowering it, as an unsigned index cannot go below
    // 0.
    std::vector<double> remaining (energy.size());
    double total = 0.0;
    for (size_t i = energy.size(); i-- > 0;)
        remaining[i] = (total += energy[i]);

    // Starts at 0 dB and never rises, so the first crossing of a threshold is the only one. For
    // silence 0 / 0 gives NaN, both searches stop at once and the function returns 0.
    const auto level = [&] (size_t i) { return 10.0 * std::log10 (remaining[i] / total); };
    size_t begin = 0;
    while (begin < remaining.size() && level (begin) > -5.0)
        ++begin;
    size_t end = begin;
    while (end < remaining.size() && level (end) > -25.0)
        ++end;
    if (end - begin < 2)
        return 0.0;

    double sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0;
    for (auto i = begin; i < end; ++i)
    {
        const auto t = (double) i / sampleRate;
        const auto l = level (i);
        sumT += t;
        sumL += l;
        sumTT += t * t;
        sumTL += t * l;
    }
    const auto n = (double) (end - begin);
    const auto slope = (n * sumTL - sumT * sumL) / (n * sumTT - sumT * sumT);
    // The least-squares slope is in dB per second and negative for a decay. A fall of 20 dB in 0.7
    // s gives about -28.6, and so 60 dB take 2.1 s.
    return -60.0 / slope;
}

// Looks across all channels; among equal magnitudes the first one found stays, and a silent buffer
// gives 0.
int loudestSampleIndex (const juce::AudioBuffer<float>& buffer)
{
    int best = 0;
    float bestMagnitude = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (std::abs (buffer.getSample (ch, i)) > bestMagnitude)
            {
                bestMagnitude = std::abs (buffer.getSample (ch, i));
                best = i;
            }
    return best;
}
} // namespace

TEST (BuiltInImpulseResponses, KeepTheirFormatsAndFileSizes)
{
    for (const auto& room : rooms)
    {
        SCOPED_TRACE (room.name);
        EXPECT_EQ (room.size, room.fileBytes);
        const auto reader = openReader (room);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->numChannels, room.channels);
        EXPECT_EQ (reader->sampleRate, room.sampleRate);
        EXPECT_EQ ((int) reader->bitsPerSample, room.bits);
        EXPECT_FALSE (reader->usesFloatingPointData);
    }
}

TEST (BuiltInImpulseResponses, DecayPerOctaveBandAsTheirRoomsDo)
{
    for (const auto& room : rooms)
    {
        const auto response = decode (room);
        ASSERT_EQ (response.getNumChannels(), room.channels) << room.name;
        for (int ch = 0; ch < response.getNumChannels(); ++ch)
        {
            std::array<double, bandCentres.size()> measured {};
            for (size_t band = 0; band < bandCentres.size(); ++band)
            {
                measured[band] = reverberationTime (
                    bandEnergy (response.getReadPointer (ch), response.getNumSamples(), room.sampleRate, bandCentres[band]),
                    room.sampleRate);
                EXPECT_NEAR (measured[band], room.rt60[band], 0.15 * room.rt60[band])
                    << room.name << ", channel " << ch << ", " << bandCentres[band] << " Hz";
            }
            // Walls and air absorb the top more than the middle.
            EXPECT_LT (measured[6], measured[2]) << room.name << ", channel " << ch;
        }
    }
}

TEST (BuiltInImpulseResponses, StereoTailsAreDecorrelated)
{
    int stereoRooms = 0;
    for (const auto& room : rooms)
    {
        const auto response = decode (room);
        if (response.getNumChannels() != 2)
            continue;
        ++stereoRooms;

        // The tail: from 100 ms after the direct sound to the end.
        const auto start = loudestSampleIndex (response) + (int) (0.1 * room.sampleRate);
        double lr = 0.0, ll = 0.0, rr = 0.0;
        for (int i = start; i < response.getNumSamples(); ++i)
        {
            const double l = response.getSample (0, i), r = response.getSample (1, i);
            lr += l * r;
            ll += l * l;
            rr += r * r;
        }
        ASSERT_GT (ll * rr, 0.0) << room.name;
        // The normalised correlation lies between -1 and 1. Identical channels give 1 and inverted
        // ones -1, so it is the magnitude that must stay small.
        EXPECT_LT (std::abs (lr / std::sqrt (ll * rr)), 0.3) << room.name;
    }
    // Keeps the test from passing with nothing compared, should decoding fail or a room turn mono.
    EXPECT_EQ (stereoRooms, 2);
}

TEST (BuiltInImpulseResponses, PeakAtTheUsualLevelWithoutClippingOrDc)
{
    for (const auto& room : rooms)
    {
        SCOPED_TRACE (room.name);
        const auto response = decode (room);
        ASSERT_GT (response.getNumSamples(), 0);

        // Normalised to a peak of 0.89 of full scale, reached by one lone
        // sample: a clipped response flattens at its peak.
        const auto peak = response.getMagnitude (0, response.getNumSamples());
        EXPECT_NEAR (peak, 0.89f, 1e-4f);
        const auto at = loudestSampleIndex (response);
        // Both neighbours are checked in every channel, the one without the peak included; the
        // bounds matter when the peak is the first or last sample.
        for (int ch = 0; ch < response.getNumChannels(); ++ch)
            for (int i : { at - 1, at + 1 })
                if (i >= 0 && i < response.getNumSamples())
                    EXPECT_LT (std::abs (response.getSample (ch, i)), peak);

        // Its gain at 0 Hz, the sum of its samples, lies 20 dB below its mean
        // gain over frequency, the root of its energy.
        for (int ch = 0; ch < response.getNumChannels(); ++ch)
        {
            double sum = 0.0, energy = 0.0;
            for (int i = 0; i < response.getNumSamples(); ++i)
            {
                sum += response.getSample (ch, i);
                energy += (double) response.getSample (ch, i) * response.getSample (ch, i);
            }
            // 20 dB is a factor of 0.1 in amplitude: an energy of 4 has the root 2, so the sum
            // must stay within 0.2 of zero.
            EXPECT_LT (std::abs (sum), 0.1 * std::sqrt (energy)) << "channel " << ch;
        }
    }
}
