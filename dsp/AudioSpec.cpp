/*
 * Turns JUCE channel sets into speaker positions and holds the stream description that audio
 * objects are prepared with. buildSpeakerLayout walks a set channel by channel and asks lookUp for
 * each type's row in the constant position table. The resulting layouts go by value into an
 * AudioSpec, whose isUsable tells a real stream from the placeholder. Separately, a fixed list of
 * channel sets answers which output layouts are accepted. The only state kept between calls is
 * that list, built once and then only read.
 */
#include "dsp/AudioSpec.h"

#include <algorithm>
#include <utility>

namespace tsy::dsp
{
namespace
{
struct SpeakerPosition
{
    // An int rather than the enum, so lookUp can hand back a type that has no row in the table.
    int type;
    float x, y, z;
    bool regular;
};

using CT = juce::AudioChannelSet::ChannelType;

// Centre and surround-rear pairs are deliberately doubled up with other
// speakers (proximity = front pair, rear surround = surround); the panner keeps
// the first of each position. Left/right centre sit on the side line.
constexpr SpeakerPosition positionTable[] = {
    { CT::left, -1.0f, 1.0f, 0.0f, true },
    { CT::right, 1.0f, 1.0f, 0.0f, true },
    { CT::centre, 0.0f, 1.0f, 0.0f, true },
    { CT::LFE, 0.0f, 1.0f, 0.0f, false },
    { CT::leftSurround, -1.0f, -1.0f, 0.0f, true },
    { CT::rightSurround, 1.0f, -1.0f, 0.0f, true },
    { CT::leftCentre, -0.5f, 0.0f, 0.0f, true },
    { CT::rightCentre, 0.5f, 0.0f, 0.0f, true },
    { CT::centreSurround, 0.0f, -1.0f, 0.0f, true },
    { CT::leftSurroundSide, -1.0f, 0.0f, 0.0f, true },
    { CT::rightSurroundSide, 1.0f, 0.0f, 0.0f, true },
    { CT::topMiddle, 0.0f, 0.0f, 1.0f, true },
    { CT::topFrontLeft, -1.0f, 1.0f, 1.0f, true },
    { CT::topFrontCentre, 0.0f, 1.0f, 1.0f, true },
    { CT::topFrontRight, 1.0f, 1.0f, 1.0f, true },
    { CT::topRearLeft, -1.0f, -1.0f, 1.0f, true },
    { CT::topRearCentre, 0.0f, -1.0f, 1.0f, true },
    { CT::topRearRight, 1.0f, -1.0f, 1.0f, true },
    { CT::LFE2, 0.0f, 1.0f, 0.0f, false },
    { CT::leftSurroundRear, -1.0f, -1.0f, 0.0f, true },
    { CT::rightSurroundRear, 1.0f, -1.0f, 0.0f, true },
    { CT::wideLeft, -1.0f, 0.68f, 0.0f, true },
    { CT::wideRight, 1.0f, 0.68f, 0.0f, true },
    { CT::topSideLeft, -1.0f, 0.0f, 1.0f, true },
    { CT::topSideRight, 1.0f, 0.0f, 1.0f, true },
    { CT::bottomFrontLeft, -1.0f, 1.0f, -1.0f, true },
    { CT::bottomFrontCentre, 0.0f, 1.0f, -1.0f, true },
    { CT::bottomFrontRight, 1.0f, 1.0f, -1.0f, true },
    { CT::proximityLeft, -1.0f, 1.0f, 0.0f, true },
    { CT::proximityRight, 1.0f, 1.0f, 0.0f, true },
    { CT::bottomSideLeft, -1.0f, 0.0f, -1.0f, true },
    { CT::bottomSideRight, 1.0f, 0.0f, -1.0f, true },
    { CT::bottomRearLeft, -1.0f, -1.0f, -1.0f, true },
    { CT::bottomRearCentre, 0.0f, -1.0f, -1.0f, true },
    { CT::bottomRearRight, 1.0f, -1.0f, -1.0f, true },
};

// A linear scan; each type has one row, so the order of the rows does not affect the result.
SpeakerPosition lookUp (int type)
{
    for (const auto& entry : positionTable)
        if (entry.type == type)
            return entry;

    // The type is kept and the entry counts as regular, so a discrete channel gives { type, 0, 0,
    // 0, true } and still gets its place in the layout.
    return { type, 0.0f, 0.0f, 0.0f, true };
}
} // namespace

// The comparison is written so that a NaN rate fails it and stores 1 as well. The layouts are
// taken by value and moved, so a caller that passes temporaries copies no speaker list.
AudioSpec::AudioSpec (double rate, int maximumBlockSize, SpeakerLayout inputLayout, SpeakerLayout outputLayout)
    : sampleRate (rate > 1.0 ? rate : 1.0),
      blockSize (maximumBlockSize),
      inputs (std::move (inputLayout)),
      outputs (std::move (outputLayout))
{
}

bool AudioSpec::isUsable() const noexcept
{
    // The constructor stores 1 for rates it turns down, so the strict comparison rejects those
    // along with the default spec.
    return sampleRate > 1.0 && ! inputs.speakers.empty() && ! outputs.speakers.empty();
}

void buildSpeakerLayout (SpeakerLayout& out, const juce::AudioChannelSet& set)
{
    out.channelSet = set;
    // Without this a second call on the same layout would append to the old speakers. An empty set
    // leaves the list empty, which makes a spec holding it unusable.
    out.speakers.clear();

    const int n = set.size();
    for (int j = 0; j < n; ++j)
    {
        const auto type = set.getTypeOfChannel (j);
        const auto position = lookUp (static_cast<int> (type));
        // For 5.1, channel 3 is the LFE: it is stored at (0, 1, 0), not regular, with channel
        // index 3.
        out.speakers.push_back ({ static_cast<std::int32_t> (type), position.x, position.y, position.z,
                                  position.regular, static_cast<std::int32_t> (set.getChannelIndexForType (type)) });
    }
}

const std::vector<juce::AudioChannelSet>& getAcceptedOutputLayouts()
{
    using S = juce::AudioChannelSet;
    // Built on the first call, which allocates; initialisation of a local static is thread-safe,
    // and the returned reference stays valid until static destruction.
    static const std::vector<S> layouts {
        S::mono(),
        S::stereo(),
        S::createLCR(),
        S::createLCRS(),
        S::create5point0(),
        S::create5point0point2(),
        S::create5point0point4(),
        S::create5point1(),
        S::create5point1point2(),
        S::create5point1point4(),
        S::create6point0(),
        S::create6point0Music(),
        S::create6point1(),
        S::create6point1Music(),
        S::create7point0(),
        S::create7point0SDDS(),
        S::create7point0point2(),
        S::create7point0point4(),
        S::create7point0point6(),
        S::create7point1SDDS(),
        S::create7point1point2(),
        S::create7point1point4(),
        S::create7point1point6(),
        S::create9point0point4(),
        S::create9point0point4ITU(),
        S::create9point0point6(),
        S::create9point0point6ITU(),
        S::create9point1point4(),
        S::create9point1point4ITU(),
        S::create9point1point6(),
        S::create9point1point6ITU(),
    };
    return layouts;
}

bool isAcceptedOutputLayout (const juce::AudioChannelSet& set)
{
    const auto& layouts = getAcceptedOutputLayouts();
    // Sets compare by their channel types, not their count: two discrete channels do not match
    // stereo.
    return std::find (layouts.begin(), layouts.end(), set) != layouts.end();
}
} // namespace tsy::dsp
