#include "core/AudioEngine.h"

#include "core/ParameterLayout.h"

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
} // namespace

AudioEngine::AudioEngine (juce::AudioProcessorValueTreeState& state, juce::UndoManager* um)
    : parameters (state), undoManager (um)
{
    leftRight = findParameter<juce::AudioParameterFloat> (parameters, ParamID::leftRight);
    rearFront = findParameter<juce::AudioParameterFloat> (parameters, ParamID::rearFront);
    bottomTop = findParameter<juce::AudioParameterFloat> (parameters, ParamID::bottomTop);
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
}

AudioEngine::~AudioEngine() = default;

juce::AudioProcessorValueTreeState::ParameterLayout AudioEngine::createParameters()
{
    return createParameterLayout();
}

void AudioEngine::prepare (const tsy::dsp::AudioSpec& preparedSpec)
{
    outputSamples.resize (preparedSpec.outputs.speakers.size(), 0.0f);
    positionBuffer.resize (static_cast<std::size_t> (juce::jmax (0, preparedSpec.blockSize)));

    outputGain.prepare ({ preparedSpec.sampleRate, static_cast<juce::uint32> (juce::jmax (1, preparedSpec.blockSize)), 1 });
    outputGain.reset();

    spec = preparedSpec;
    smoother.setSmoothingTime (preparedSmoothingTime);
}

RoomPoint AudioEngine::getSourcePosition() const noexcept
{
    return { sourceX.load(), sourceY.load(), sourceZ.load() };
}

void AudioEngine::runWalkOscillator (int n) noexcept
{
    const int mode = oscType->getIndex();
    if (mode == static_cast<int> (OscillatorMode::stop))
        return;

    const float inc = static_cast<float> (n) * oscSpeed->get() / static_cast<float> (spec.sampleRate);
    walk->beginChangeGesture();
    if (mode <= static_cast<int> (OscillatorMode::smooth))
        walk->setValueNotifyingHost (walk->convertTo0to1 (advanceWalk (mode, walkPhase, walk->get(), inc)));
    walk->endChangeGesture();
}

RoomPoint AudioEngine::computeTarget (int n) noexcept
{
    if (animMode->getIndex() != static_cast<int> (PositionSource::path))
        return { leftRight->get(), rearFront->get(), bottomTop->get() };

    runWalkOscillator (n);
    return {};
}

void AudioEngine::processPosition (int n) noexcept
{
    n = juce::jmin (n, static_cast<int> (positionBuffer.size()));
    if (n <= 0)
        return;

    smoother.setSpeedLimit (speedLimit->get());
    smoother.setScale (scale->get());
    smoother.setTargetPosition (computeTarget (n));

    for (int i = 0; i < n; ++i)
    {
        smoother.step();
        const auto* c = smoother.getCurrent();
        positionBuffer[static_cast<std::size_t> (i)].set (c[0], c[1], c[2]);
    }

    const auto last = smoother.getCurrentPosition();
    sourceX.store (last.x);
    sourceY.store (last.y);
    sourceZ.store (last.z);

    const auto first = positionBuffer[0].point();
    const auto end = positionBuffer[static_cast<std::size_t> (n - 1)].point();
    const float dx = end.x - first.x, dy = end.y - first.y, dz = end.z - first.z;
    const float distance = std::sqrt (dx * dx + dy * dy + dz * dz);
    blockSpeed.store (static_cast<float> (static_cast<double> (distance) * spec.sampleRate / n));
}

void AudioEngine::processAudio (juce::dsp::AudioBlock<float>& work, juce::AudioBuffer<float>&) noexcept
{
    outputGain.setGainLinear (outputGainParameter->get());
    outputGain.process (juce::dsp::ProcessContextReplacing<float> (work));
}
} // namespace trv
