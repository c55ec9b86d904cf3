#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "unit/MessageLoopSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

// Loads the built bundle the way a host does.
namespace host_testing
{
// The message loop runs until done() holds; false when it did not within the
// hang bound.
inline bool runLoopUntil (const std::function<bool()>& done)
{
    return testing_support::dispatchWhileProgressing (done, [] { return 0; });
}

// Runs fn on a thread of its own, as a host's audio or worker thread calls a
// plug-in, while the message loop goes on.
inline void onOtherThread (const std::function<void()>& fn, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    testing_support::onHostThread (fn, file, line);
}

// A host that ends its process right after restores (HostExitTest.cpp): this
// program run again with this option as its first argument.
inline constexpr const char* exitChildOption = "--exit-child";
int runExitChild (int argc, char** argv);

inline juce::File bundle()
{
    return juce::File (TRAVULON_VST3_BUNDLE);
}

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::PluginDescription& description, double sampleRate = 48000.0,
                                                               int blockSize = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle().getFullPathName());
    if (found.isEmpty())
        return {};

    description = *found[0];
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    juce::PluginDescription description;
    return loadPlugin (description);
}

// Blocks of a tone through a prepared plug-in: the loudest output sample, or
// the first one that is not finite.
inline float loudestOfTone (juce::AudioPluginInstance& plugin, int blocks, int size)
{
    juce::AudioBuffer<float> buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), size);
    juce::MidiBuffer midi;
    float loudest = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        for (int i = 0; i < size; ++i)
            buffer.setSample (0, i, 0.3f * std::sin (0.05f * (float) (b * size + i)));
        plugin.processBlock (buffer, midi);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < size; ++i)
            {
                const auto sample = buffer.getSample (ch, i);
                if (! std::isfinite (sample))
                    return sample;
                loudest = std::max (loudest, std::abs (sample));
            }
    }
    return loudest;
}

// A hosted instance's state with the plug-in's own document edited. JUCE's
// VST3 host keeps the component's bytes in base64 under "IComponent"; they
// begin with the plug-in's document as a binary XML block. The host-private
// data that may follow it is left out, as a state from an older host lacks it.
// Empty when the state is not of that form.
inline juce::MemoryBlock withPluginDocument (const juce::MemoryBlock& hostState, const std::function<void (juce::XmlElement&)>& edit)
{
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock bytes;
    if (component == nullptr || ! bytes.fromBase64Encoding (component->getAllSubText()))
        return {};
    auto document = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    if (document == nullptr)
        return {};

    edit (*document);
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*document, edited);
    component->deleteAllTextElements();
    component->addTextElement (edited.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*head, result);
    return result;
}

// The state of a fresh instance with its effect chain replaced by a chain of
// reverbs, one per impulse (a built-in name or an absolute file path), each
// with its "Mix" curve at mixCurveValue.
inline juce::MemoryBlock stateWithReverbs (const juce::StringArray& impulses, double mixCurveValue)
{
    auto plugin = loadPlugin();
    if (plugin == nullptr)
        return {};
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    return withPluginDocument (state, [&] (juce::XmlElement& document) {
        auto* config = document.getChildByName ("TRAVULON_CONFIG");
        auto* chain = config != nullptr ? config->getChildByName ("Renderer") : nullptr;
        if (chain == nullptr)
            return;
        chain->deleteAllChildElements();
        for (const auto& impulse : impulses)
        {
            auto* reverb = chain->createNewChildElement ("Effect");
            reverb->setAttribute ("Type", "Reverb");
            reverb->setAttribute ("impulse", impulse);
            auto* mix = reverb->createNewChildElement ("mapping");
            mix->setAttribute ("name", "Mix");
            mix->setAttribute ("value", mixCurveValue);
        }
    });
}
} // namespace host_testing
