#include "core/TravulonProcessor.h"

#include "BinaryData.h"
#include "dsp/ParameterValue.h"
#include "dsp/ProcessEnd.h"
#include "editor/TravulonEditor.h"
#include "services/ApplicationFolders.h"
#include "services/Logger.h"
#include "services/SystemReport.h"
#include "services/XmlGate.h"

namespace trv
{
namespace
{
juce::PropertiesFile::Options settingsOptions (const tsy::ProductInfo& info)
{
    juce::PropertiesFile::Options options;
    options.applicationName = tsy::ProductInfo::text (info.productName);
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
    // Here the folder is taken relative to the home folder, so it names the
    // way from there to the data folder.
    options.folderName = tsy::getAppDataFolder (info, {}).getRelativePathFrom (juce::File ("~"));
#else
    options.folderName = tsy::getProductSubPath (info, {}, false);
#endif
    return options;
}
} // namespace

TravulonProcessor::TravulonProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::mono(), true)
                                .withOutput ("Output", juce::AudioChannelSet::create7point1point4(), true)),
      defaultLook (tsy::DefaultLook<gui::Look>::getInstance()),
      logger (startLog()),
      parameters (*this, &undoManager, "TRAVULON_PARAMS", AudioEngine::createParameters()),
      engine (parameters, &undoManager),
      testTone ({ { tsy::TestTone::sine, 1000.0, 0.5f, 1.0f } })
{
    properties.setStorageParameters (settingsOptions (getProductInfo()));

    const auto dataFolder = tsy::getAppDataFolder (getProductInfo(), {});
    if (const auto result = dataFolder.createDirectory(); result.failed())
        tsy::Logger::logFault ("Problem creating data folder [" + result.getErrorMessage() + "]");

    loadDefaultPreset();

    inputGain.setRampDurationSeconds (0.1);
    inputGainParameter = dynamic_cast<juce::AudioParameterFloat*> (parameters.getParameter ("input_gain"));
    // The end of the process comes before anything made so far goes.
    ProcessEnd::prepare();
}

TravulonProcessor::~TravulonProcessor()
{
    // Any thread may delete the instance: the housekeeping and the writing of
    // the parameter tree run no more from here on (a round under way on the
    // message thread is waited for), and the state stops its own
    // message-thread work first thing as it goes.
    housekeeping.stop();
    parameters.stopWriting();
    // A block still waiting for the reverbs on another thread stops waiting.
    engine.renderer.getPendingWork()->refuseWaits();
}

void TravulonProcessor::loadDefaultPreset()
{
    // Only the effect chain and the path: the parameters keep their layout defaults.
    const auto text = juce::String::fromUTF8 (BinaryData::DefaultEffects_xml, BinaryData::DefaultEffects_xmlSize);
    juce::ValueTree preset;
    if (auto xml = tsy::XmlGate::parse (text, "default preset"))
        preset = juce::ValueTree::fromXml (*xml);
    engine.presetManager.loadPresetParts (preset, PresetManager::effectsPart | PresetManager::pathPart);
    // A new instance starts with nothing to undo.
    undoManager.clearUndoHistory();
}

std::unique_ptr<tsy::Logger> TravulonProcessor::startLog()
{
    std::unique_ptr<tsy::Logger> started;
    startLogWithReport (started, getProductInfo());
    return started;
}

juce::AudioProcessorEditor* TravulonProcessor::createEditor()
{
    return new gui::TravulonEditor (*this);
}

void TravulonProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    logAudioSetup (sampleRate, samplesPerBlock);

    // A rate that is not a number compares false here and goes on to
    // AudioSpec, which stores 1 for it.
    const bool tooHigh = sampleRate > highestSampleRate;
    if (tooHigh)
        tsy::Logger::logFault ("Sample rate " + juce::String (sampleRate, 0) + " Hz is above the highest supported, "
                               + juce::String (highestSampleRate, 0) + " Hz: prepared for that rate");
    const int blockSize = juce::jmin (samplesPerBlock, largestPreparedBlock);

    tsy::dsp::SpeakerLayout inputs, outputs;
    tsy::dsp::buildSpeakerLayout (inputs, getChannelLayoutOfBus (true, 0));
    tsy::dsp::buildSpeakerLayout (outputs, getChannelLayoutOfBus (false, 0));
    spec = tsy::dsp::AudioSpec (tooHigh ? highestSampleRate : sampleRate, blockSize, std::move (inputs), std::move (outputs));

    engine.prepare (spec);
    preparedBlockSize = juce::jmax (0, blockSize);

    inputGain.prepare ({ spec.sampleRate, static_cast<juce::uint32> (juce::jmax (1, blockSize)), 1 });
    inputGain.reset();

    inputPeaks.resize (spec.inputs.speakers.size());
    outputPeaks.resize (spec.outputs.speakers.size());

    // Everything prepared starts from silence already.
    freshStartPending.store (false);
    engine.renderer.getPendingWork()->allowWaits();
    housekeeping.setRunning (true);
}

void TravulonProcessor::releaseResources()
{
    // Until the next preparation, offline blocks wait for nothing, also one
    // that begins right after this.
    engine.renderer.getPendingWork()->refuseWaits();
    housekeeping.setRunning (false);
    // What the last blocks left to tell, report or destroy is not lost with the
    // timer; off the message thread it waits for the next preparation.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        parameters.writeChanges();
        flushAudioFaults();
        engine.renderer.destroyReleased();
        // Last: the host may delete the plug-in while it hears of the walk.
        engine.announceWalk();
    }
}

void TravulonProcessor::logAudioSetup (double sampleRate, int blockSize) const
{
    const auto* in = getBus (true, 0);
    const auto* out = getBus (false, 0);
    const auto row = [] (const char* key, const juce::String& value) { return tsy::Logger::formatEntry (key, { value }, ": "); };
    const juce::String lines[] = {
        tsy::Logger::makeBannerLine ("AUDIO"),
        row ("Sample rate", juce::String (sampleRate, 0)),
        row ("Block size", juce::String (blockSize)),
        row ("Number input channels", juce::String (in->getNumberOfChannels())),
        row ("Input format", in->getCurrentLayout().getDescription()),
        row ("Number output channels", juce::String (out->getNumberOfChannels())),
        row ("Output format", out->getCurrentLayout().getDescription()),
        tsy::Logger::makeBannerLine ({}),
    };
    for (const auto& line : lines)
        tsy::Logger::log (line, "LOG  ", 1);
}

void TravulonProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    if (n <= 0 || buffer.getNumChannels() <= 0)
        return;

    // Without a preparation for blocks of at least one sample nothing is sized
    // to hold audio: the host gets silence rather than a crash.
    if (preparedBlockSize <= 0)
    {
        buffer.clear();
        return;
    }

    if (isNonRealtime())
        waitForPendingWork();
    if (freshStartPending.load (std::memory_order_relaxed) && freshStartPending.exchange (false))
        resetAudioState();

    buffer.setNotClear();
    inputFault = {};
    outputMeasure.clear (buffer.getNumChannels());

    // Everything sized by the preparation holds one prepared block; longer
    // blocks are processed in pieces of that size.
    const int chunk = preparedBlockSize;
    if (n <= chunk)
        processChunk (buffer, 0);
    else
        for (int start = 0; start < n; start += chunk)
        {
            juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, juce::jmin (chunk, n - start));
            processChunk (piece, start);
        }

    // The output meters and the guard judge the block the host handed over,
    // whatever pieces it was processed in: a fault silences all of it and is
    // reported at its place in the host's block. A block measured clean as
    // it was written needs no pass of the guard's own.
    static_assert (PeakLevels::capacity == tsy::AudioUtils::BlockMeasure::capacity);
    std::array<float, PeakLevels::capacity> magnitudes;
    tsy::AudioUtils::GuardResult verdict;
    if (outputMeasure.isClean())
        for (int c = 0; c < static_cast<int> (magnitudes.size()); ++c)
            magnitudes[static_cast<std::size_t> (c)] = outputMeasure.peak (c);
    else
        verdict = tsy::AudioUtils::mindTheBuffer (buffer, n, magnitudes.data(), static_cast<int> (magnitudes.size()));
    raisePeaks (outputPeaks, magnitudes.data(), getMainBusNumOutputChannels(), buffer);
    invalidInputs.noteBlock (inputFault);
    invalidSamples.noteBlock (verdict.report);
    // The value that was not finite came from inside (the input holds none):
    // it may live on in a delay line, a filter or a convolution, which would
    // give nothing else again. The next block starts from clean memory.
    if (verdict.nonFinite)
        resetAudioState();
}

void TravulonProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    // JUCE's VST3 wrapper says the mode again with every block: only a switch
    // counts.
    if (lastNonRealtime.exchange (isNonRealtime) == isNonRealtime)
        return;
    // A host may begin an export without a preparation (Ardour switches to
    // freewheeling): it starts from silence all the same. Blocks in real time
    // wait for nothing, also one waiting now.
    if (isNonRealtime)
        freshStartPending.store (true);
    else
        engine.renderer.getPendingWork()->cancelWaits();
}

void TravulonProcessor::reset()
{
    freshStartPending.store (true);
}

void TravulonProcessor::waitForPendingWork()
{
    // A restore that another thread handed over is applied here, whether
    // the host renders on the message thread, which it then holds up, or on
    // a thread of its own while no message loop may run (a batch host).
    auto& work = *engine.renderer.getPendingWork();
    if (! work.isDone())
        pluginState.applyPendingRestores();

    // A host that renders on the message thread holds up the housekeeping: a
    // reverb whose worker got no thread tries again here, at its own pace
    // (offline, no block is real time).
    if (juce::MessageManager::existsAndIsCurrentThread())
        engine.renderer.retryStalledWork();

    // A response takes a fraction of a second; one that takes minutes comes
    // from a file that cannot be read (a dead network mount), and the render
    // goes on without it rather than hang.
    constexpr int hangBoundMs = 120000;
    if (work.isDone())
        pendingWorkWaitGivenUp = false;
    else if (! pendingWorkWaitGivenUp
             && work.waitUntilDone (hangBoundMs, [this] { return ! isNonRealtime(); }) == PendingWork::Wait::timedOut)
    {
        pendingWorkWaitGivenUp = true;
        tsy::Logger::logFault ("Offline render goes on while an impulse response or a restore is still pending after "
                               + juce::String (hangBoundMs / 1000) + " s");
    }
}

void TravulonProcessor::resetAudioState() noexcept
{
    inputGain.reset();
    engine.resetAudioState();
}

void TravulonProcessor::processChunk (juce::AudioBuffer<float>& buffer, int offset)
{
    const int n = buffer.getNumSamples();
    juce::dsp::AudioBlock<float> work (buffer.getArrayOfWritePointers(), 1, 0, static_cast<size_t> (n));
    if (inputGainParameter != nullptr)
        inputGain.setGainLinear (finiteValueOf (*inputGainParameter));
    // Unity that is not gliding leaves every sample as it is.
    if (inputGain.isSmoothing() || inputGain.getGainLinear() != 1.0f)
        inputGain.process (juce::dsp::ProcessContextReplacing<float> (work));

    // One pass over the input for its meters and its check: a sample that is
    // not finite never reaches an effect, whose memory would keep it. Channel
    // counts come straight from the buses: a copy of the layout would allocate.
    std::array<float, PeakLevels::capacity> magnitudes;
    const int inputs = juce::jmin (getMainBusNumInputChannels(), static_cast<int> (magnitudes.size()));
    const auto fault = tsy::AudioUtils::silenceNonFinite (buffer, inputs, magnitudes.data());
    if (fault.found() && ! inputFault.found())
        inputFault = { fault.channel, fault.sample + offset };
    raisePeaks (inputPeaks, magnitudes.data(), inputs, buffer);

    {
        const juce::ScopedNoDenormals noDenormals;
        engine.processPosition (n);
        engine.processAudio (work, buffer);
        engine.measureOutput (buffer, outputMeasure);
    }
}

void TravulonProcessor::raisePeaks (PeakLevels& peaks, const float* magnitudes, int channels, const juce::AudioBuffer<float>& buffer)
{
    // A layout changed without a new preparation may ask for more entries
    // than exist; only channels that have an entry are measured.
    if (peaks.size() > static_cast<std::size_t> (buffer.getNumChannels()))
        return;
    const int count = juce::jmin (channels, static_cast<int> (peaks.size()), buffer.getNumChannels());
    for (int c = 0; c < count; ++c)
        peaks.raise (static_cast<std::size_t> (c), magnitudes[c]);
}

void TravulonProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    pluginState.save (destData);
}

void TravulonProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    pluginState.restore (data, sizeInBytes);
}

StateParts TravulonProcessor::makeStateParts()
{
    auto parts = engine.makeStateParts();
    parts.getEditorSize = [this] { return juce::Point<int> (lastWidth, lastHeight); };
    parts.setEditorSize = [this] (juce::Point<int> size) {
        lastWidth = size.x;
        lastHeight = size.y;
        // Pro Tools keeps an open editor at its own size; an editor is
        // resized on the message thread only (the state has it follow there).
        if (juce::PluginHostType().isProTools() || ! juce::MessageManager::existsAndIsCurrentThread())
            return;
        if (auto* editor = dynamic_cast<gui::TravulonEditor*> (getActiveEditor()))
            editor->setBounds (editor->getX(), editor->getY(), size.x, size.y);
    };
    return parts;
}

bool TravulonProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.size() != 1 || layouts.outputBuses.isEmpty())
        return false;
    const auto in = layouts.inputBuses.getReference (0);
    if (in != juce::AudioChannelSet::mono() && in != juce::AudioChannelSet::stereo())
        return false;

    const auto out = layouts.getMainOutputChannelSet();
    if (! tsy::dsp::isAcceptedOutputLayout (out))
        return false;
    tsy::dsp::SpeakerLayout speakers;
    tsy::dsp::buildSpeakerLayout (speakers, out);
    return ! speakers.speakers.empty();
}
} // namespace trv
