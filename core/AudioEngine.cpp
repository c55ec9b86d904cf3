#include "core/AudioEngine.h"

#include "BinaryData.h"
#include "core/ParameterLayout.h"
#include "dsp/DelayEffect.h"
#include "dsp/FilterEffect.h"
#include "dsp/GainEffect.h"
#include "dsp/LfeEffect.h"
#include "dsp/Modulators.h"
#include "dsp/ParameterValue.h"
#include "dsp/ReverbEffect.h"
#include "dsp/ShelfEffect.h"
#include "dsp/WideLoops.h"
#include "services/ProductInfo.h"

#include <thread>

namespace trv
{
namespace
{
    template <typename ParameterType>
    ParameterType* findParameter (juce::AudioProcessorValueTreeState& state, const char* id)
    {
        auto* p = dynamic_cast<ParameterType*> (state.getParameter (id));
        jassert (p != nullptr);
        return p;
    }

    constexpr double preparedSmoothingTime = 0.04;

    // Channel k of outs takes in * gains[k] over the samples from start to
    // end, channel by channel in loops the compiler vectorises, the first
    // last; channels without a speaker take silence. A zero gain still
    // multiplies, so that a non-finite input reaches every speaker channel,
    // where the block guard finds it. The input may be the first channel
    // itself: no input sample is read after its channel sample was written.
    void spreadRun (const float* in, float* const* outs, int channels, const float* gains, std::size_t speakers, int start,
                    int end) noexcept
    {
        for (int ch = channels; --ch >= 0;)
        {
            float* out = outs[ch];
            if (static_cast<std::size_t> (ch) >= speakers)
            {
                std::fill (out + start, out + end, 0.0f);
                continue;
            }
            const float g = gains[ch];
            for (int i = start; i < end; ++i)
                out[i] = in[i] * g;
        }
    }
} // namespace

AudioEngine::AudioEngine (juce::AudioProcessorValueTreeState& state, juce::UndoManager* um)
    : parameters (state),
      undoManager (um),
      renderer (*this, findParameter<juce::AudioParameterFloat> (state, ParamID::scale)),
      presetManager (state, getProductInfo(), makeStateParts())
{
    renderer.registerEffect<DelayEffect<float>>();
    renderer.registerEffect<GainEffect<float>>();
    renderer.registerEffect<ShelfEffect<float>>();
    renderer.registerEffect<FilterEffect<float>>();
    renderer.registerEffect<ReverbEffect<float>>();
    renderer.registerEffect<LfeEffect<float>>();

    automatedScene.leftRight = findParameter<juce::AudioParameterFloat> (parameters, ParamID::leftRight);
    automatedScene.rearFront = findParameter<juce::AudioParameterFloat> (parameters, ParamID::rearFront);
    automatedScene.bottomTop = findParameter<juce::AudioParameterFloat> (parameters, ParamID::bottomTop);
    walk = findParameter<juce::AudioParameterFloat> (parameters, ParamID::walk);
    oscType = findParameter<juce::AudioParameterChoice> (parameters, ParamID::oscType);
    oscSpeed = findParameter<juce::AudioParameterFloat> (parameters, ParamID::oscSpeed);
    animMode = findParameter<juce::AudioParameterChoice> (parameters, ParamID::animMode);
    scale = findParameter<juce::AudioParameterFloat> (parameters, ParamID::scale);
    panBox = findParameter<juce::AudioParameterFloat> (parameters, ParamID::panBox);
    center = findParameter<juce::AudioParameterFloat> (parameters, ParamID::center);
    speedLimit = findParameter<juce::AudioParameterFloat> (parameters, ParamID::speedLimit);
    outputGainParameter = findParameter<juce::AudioParameterFloat> (parameters, ParamID::outputGain);

    outputGain.setRampDurationSeconds (0.1);

    renderer.addImpulseResponse ("Hall", BinaryData::CasaGrandeDomesArizona_wav, BinaryData::CasaGrandeDomesArizona_wavSize);
    renderer.addImpulseResponse ("Courtyard", BinaryData::HumanitiesCourtyardCalifornia_wav, BinaryData::HumanitiesCourtyardCalifornia_wavSize);
    renderer.addImpulseResponse ("Hallway", BinaryData::GraffitiHallwayUCSanDiegoCalifornia_wav,
                                 BinaryData::GraffitiHallwayUCSanDiegoCalifornia_wavSize);
    renderer.addImpulseResponse ("Submarine", BinaryData::B39SubmarineEngineRoom_wav, BinaryData::B39SubmarineEngineRoom_wavSize);
}

AudioEngine::~AudioEngine()
{
    alive->store (false);
}

StateParts AudioEngine::makeStateParts()
{
    StateParts parts;
    parts.getEffects = [this] { return renderer.getTree(); };
    parts.getPath = [this] { return pathScene.getPathTree(); };
    // States and presets hand over trees of their own, read from documents
    // that anyone can write: they are cut down to what the engine can bear.
    parts.loadEffects = [this] (const juce::ValueTree& tree, juce::UndoManager* um)
    {
        auto chain = tree;
        EffectRenderer::limitChain (chain);
        renderer.loadEffects (chain, um);
    };
    parts.loadPath = [this] (const juce::ValueTree& tree, juce::UndoManager* um)
    {
        auto path = tree;
        PathScene::limitPath (path);
        pathScene.loadPath (path, um);
    };
    parts.undoManager = undoManager;
    parts.pendingWork = renderer.getPendingWork();
    parts.effectEdits = &renderer.getEditBatch();
    parts.pathEdits = &pathScene.getEditBatch();
    return parts;
}

ParameterList AudioEngine::createParameters()
{
    return createParameterList();
}

void AudioEngine::prepare (const tsy::dsp::AudioSpec& preparedSpec)
{
    outputSamples.resize (preparedSpec.outputs.speakers.size(), 0.0f);
    positionBuffer.resize (static_cast<std::size_t> (juce::jmax (0, preparedSpec.blockSize)));
    restRecordsFilled = 0; // new records hold 0

    panner.spec = preparedSpec;
    panner.panner.prepare (preparedSpec.outputs);
    lastCentre = -1.0f;

    outputGain.prepare ({ preparedSpec.sampleRate, static_cast<juce::uint32> (juce::jmax (1, preparedSpec.blockSize)), 1 });
    outputGain.reset();

    spec = preparedSpec;
    renderer.prepare (spec);
    smoother.setSmoothingTime (preparedSmoothingTime);
}

juce::Vector3D<float> AudioEngine::getPublishedPosition() const
{
    return { sourceX.load(), sourceY.load(), sourceZ.load() };
}

float AudioEngine::getModulatorValue (int modulator, std::size_t sampleIndex) const noexcept
{
    const auto* record = positionBuffer.find (sampleIndex);
    if (record == nullptr)
        return 0.0f;
    const auto p = record->point();
    const float scaleFactor = finiteValueOf (*scale) / scale->range.end;
    return computeModulatorValue (modulator, p.x, p.y, p.z, record->distance.load (std::memory_order_relaxed), scaleFactor,
                                  renderer.getSpeed());
}

void AudioEngine::runWalkOscillator (int n) noexcept
{
    const int mode = oscType->getIndex();
    if (mode == static_cast<int> (OscillatorMode::stop))
        return;

    const float inc = static_cast<float> (n) * finiteValueOf (*oscSpeed) / static_cast<float> (spec.sampleRate);
    if (mode <= static_cast<int> (OscillatorMode::smooth))
    {
        // While the host is being told, the walk is not written, but the
        // oscillator runs on: it goes on from where it has got to, unless the
        // walk has been moved (by the user, the host) since it last wrote it.
        const float stored = finiteValueOf (*walk);
        const float from = walkHeldBack && juce::exactlyEqual (stored, walkWritten) ? walkReached : stored;
        walkReached = advanceWalk (mode, walkPhase, from, inc);

        // The value itself is lock-free; the host hears of it from announceWalk.
        walkBeingWritten.store (true);
        walkHeldBack = walkBeingTold.load();
        if (! walkHeldBack)
        {
            static_cast<juce::AudioProcessorParameter*> (walk)->setValue (walk->convertTo0to1 (walkReached));
            walkWritten = finiteValueOf (*walk);
            walkMoved.store (true);
        }
        walkBeingWritten.store (false);
    }
}

void AudioEngine::announceWalk()
{
    if (! walkMoved.exchange (false))
        return;

    // Tells, never sets: setting the value read here would put back a walk
    // that a block has moved on from meanwhile. Some hosts' wrappers set the
    // told value again while they are told it (a VST3 host with its transport
    // stopped does), so the oscillator leaves the walk alone until the telling
    // is over; a block that is writing it is waited for, which takes moments.
    //
    // The host may delete the plug-in inside any of its calls here: from then
    // on nothing of it is touched.
    const auto stillAlive = alive;
    auto& parameter = static_cast<juce::AudioProcessorParameter&> (*walk);
    parameter.beginChangeGesture();
    if (! stillAlive->load())
        return;
    walkBeingTold.store (true);
    while (walkBeingWritten.load())
        std::this_thread::yield();
    parameter.sendValueChangedMessageToListeners (parameter.getValue());
    if (! stillAlive->load())
        return;
    walkBeingTold.store (false);
    parameter.endChangeGesture();
}

RoomPoint AudioEngine::computeTarget (int n) noexcept
{
    if (animMode->getIndex() != static_cast<int> (PositionSource::path))
    {
        const auto p = automatedScene.getParameterPosition();
        return { p.x, p.y, p.z };
    }

    runWalkOscillator (n);
    const PathGeometry::Reader reader (pathScene.geometry);
    const auto p = PathGeometry::pointAtFraction (reader.getPolyline(), reader.getLengths(), finiteValueOf (*walk));
    return { p.x, p.y, p.z };
}

void AudioEngine::processPosition (int n) noexcept
{
    n = juce::jmin (n, static_cast<int> (positionBuffer.size()));
    if (n <= 0)
        return;
    lastBlockSamples.store (n, std::memory_order_relaxed);

    smoother.setSpeedLimit (finiteValueOf (*speedLimit));
    smoother.setScale (finiteValueOf (*scale));
    smoother.setTargetPosition (computeTarget (n));

    restingFrom = n;
    if (! smoother.isAtRest())
        restRecordsFilled = 0;
    // The moving samples; from the one where the source rests on, every
    // record repeats that one's, and a source that rested through the whole
    // of the last block at the same place left them so already.
    const int i = smoother.stepInto (positionBuffer.records(), n);
    if (i < n)
    {
        restingFrom = i;
        const auto* c = smoother.getCurrent();
        const RoomPoint rest { static_cast<float> (c[0]), static_cast<float> (c[1]), static_cast<float> (c[2]) };
        const bool alreadyFilled = i == 0 && n <= restRecordsFilled && rest.x == restRecord.x && rest.y == restRecord.y
                                   && rest.z == restRecord.z;
        if (! alreadyFilled)
        {
            positionBuffer[static_cast<std::size_t> (i)].set (c[0], c[1], c[2]);
            positionBuffer.fill (static_cast<std::size_t> (i) + 1, static_cast<std::size_t> (n),
                                 positionBuffer[static_cast<std::size_t> (i)]);
            restRecord = rest;
            restRecordsFilled = i == 0 ? n : 0;
        }
        smoother.stepAtRest (n - i);
    }

    const auto last = smoother.getCurrentPosition();
    sourceX.store (last.x);
    sourceY.store (last.y);
    sourceZ.store (last.z);

    const auto first = positionBuffer[0].point();
    const auto end = positionBuffer[static_cast<std::size_t> (n - 1)].point();
    const float dx = end.x - first.x, dy = end.y - first.y, dz = end.z - first.z;
    const float distance = std::sqrt (dx * dx + dy * dy + dz * dz);
    renderer.setSpeed (static_cast<float> (static_cast<double> (distance) * spec.sampleRate / n));
}

void AudioEngine::processAudio (juce::dsp::AudioBlock<float>& work, juce::AudioBuffer<float>& buffer) noexcept
{
    renderer.applyPendingCommands();
    renderer.processChain (work);

    outputGain.setGainLinear (finiteValueOf (*outputGainParameter));
    // Unity that is not gliding leaves every sample as it is.
    if (outputGain.isSmoothing() || outputGain.getGainLinear() != 1.0f)
        outputGain.process (juce::dsp::ProcessContextReplacing<float> (work));

    pan (work, buffer);
}

void AudioEngine::measureOutput (const juce::AudioBuffer<float>& buffer, tsy::AudioUtils::BlockMeasure& measure) const noexcept
{
    using tsy::AudioUtils::largestMagnitudeBits;
    const int total = buffer.getNumSamples();
    const int from = juce::jlimit (0, total, panned.restFrom), to = juce::jlimit (from, total, panned.end);
    const float restInput = tsy::AudioUtils::magnitudeOf (panned.restInput);
    const auto& gains = panner.panner.getGains();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);
        auto bits = from > 0 ? largestMagnitudeBits (data, from) : 0;
        if (to < total)
            bits = std::max (bits, largestMagnitudeBits (data + to, total - to));
        // Rounding keeps the order of magnitudes, so the largest of a gain
        // times each sample is the gain times the largest sample.
        if (to > from && static_cast<std::size_t> (ch) < panned.speakers)
            bits = std::max (bits, tsy::AudioUtils::magnitudeBits (restInput * gains[static_cast<std::size_t> (ch)]));
        measure.raise (ch, bits);
    }
}

void AudioEngine::resetAudioState() noexcept
{
    renderer.resetChain();
    outputGain.reset();
    panner.panner.setPosition (panner.x, panner.y, panner.z, true);
}

TSY_WIDE_LOOPS void AudioEngine::pan (const juce::dsp::AudioBlock<float>& work, juce::AudioBuffer<float>& buffer) noexcept
{
    const float c = finiteValueOf (*center) * 0.01f;
    if (c != lastCentre)
    {
        lastCentre = c;
        panner.panner.setCenter (c);
    }
    panner.applyRequestedLfeGain();

    const float h = finiteValueOf (*panBox);
    const RoomBox box { -h, h, h, -h, h, 0.0f };
    const auto& gains = panner.panner.getGains();
    const int n = juce::jmin (static_cast<int> (work.getNumSamples()), static_cast<int> (positionBuffer.size()));
    const auto speakers = juce::jmin (outputSamples.size(), gains.size());
    const auto* in = work.getChannelPointer (0);
    const float lastInput = n > 0 ? in[n - 1] : 0.0f;

    auto* const* outs = buffer.getArrayOfWritePointers();
    const int channels = buffer.getNumChannels();

    // Up to restingFrom the source moves: the panner spreads each run of
    // samples at their own positions in one pass. The records from
    // restingFrom on all repeat one position, whose one set of gains serves
    // them all.
    const int moving = juce::jlimit (0, n, restingFrom);
    const auto placeAt = [&] (int i)
    {
        const auto p = constrainToBox (positionBuffer[static_cast<std::size_t> (i)].point(), box);
        panner.x = p.x;
        panner.y = p.y;
        panner.z = p.z;
        return p;
    };
    const bool everySpeakerHasAChannel = gains.size() == speakers && static_cast<std::size_t> (channels) >= speakers;
    constexpr int batchSize = tsy::dsp::LayeredPanner::maximumRun;
    for (int start = 0; start < moving; start += batchSize)
    {
        const int count = juce::jmin (batchSize, moving - start);
        if (! everySpeakerHasAChannel)
        {
            for (int i = start; i < start + count; ++i)
            {
                const auto p = placeAt (i);
                panner.panner.setPosition (p.x, p.y, p.z, false);
                spreadRun (in, outs, channels, gains.data(), speakers, i, i + 1);
            }
            continue;
        }
        float xs[batchSize], ys[batchSize], zs[batchSize];
        const auto* run = positionBuffer.records() + start;
        for (int j = 0; j < count; ++j)
        {
            const auto p = run[j].point();
            xs[j] = p.x;
            ys[j] = p.y;
            zs[j] = p.z;
        }
        constrainRunToBox (xs, ys, zs, count, box);
        panner.x = xs[count - 1];
        panner.y = ys[count - 1];
        panner.z = zs[count - 1];
        panner.panner.spreadRun (in, outs, start, xs, ys, zs, count);
    }
    // Channels without a speaker take silence. The panner was left at the
    // last moving position, whose gains the output samples below report.
    if (moving > 0 && everySpeakerHasAChannel)
        for (int ch = static_cast<int> (speakers); ch < channels; ++ch)
            std::fill (outs[ch], outs[ch] + moving, 0.0f);
    panned = { moving, n, moving < n ? tsy::AudioUtils::largestMagnitudeBits (in + moving, n - moving) : 0, speakers };
    if (moving < n)
    {
        const auto p = placeAt (moving);
        panner.panner.setPosition (p.x, p.y, p.z, false);
        spreadRun (in, outs, channels, gains.data(), speakers, moving, n);
    }

    // The output sample vector holds the block's last sample of each speaker.
    if (n > 0)
        for (std::size_t k = 0; k < outputSamples.size(); ++k)
            outputSamples[k] = k < speakers ? lastInput * gains[k] : 0.0f;
}
} // namespace trv
