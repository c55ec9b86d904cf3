#pragma once

#include "MessageLoopSupport.h"
#include "core/TravulonProcessor.h"
#include "dsp/ConvolutionReverb.h"
#include "dsp/ReverbEffect.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace testing_support
{
// Calls playBlock, with a short pause after each block for the loader thread,
// until done() holds; gives up at the hang bound, which progress() (a count
// that rises as the loaders get on, such as the reverbs that play their
// responses) starts again. Returns whether done() held.
template <typename Done, typename PlayBlock, typename Progress>
bool playUntil (Done&& done, PlayBlock&& playBlock, Progress&& progress)
{
    HangBound bound;
    while (! done())
    {
        if (bound.expired ((long long) progress()))
            return false;
        playBlock();
        juce::Thread::sleep (2);
    }
    return true;
}

template <typename Done, typename PlayBlock>
bool playUntil (Done&& done, PlayBlock&& playBlock)
{
    return playUntil (done, playBlock, [] { return 0; });
}

// Runs blocks through processBlock until the reverb's loader is idle and its
// convolution plays a response longer than the one-sample response it starts
// on, then enough blocks for a switch-over fade. A reverb prepared after its
// response was asked for plays it once the loader is idle; a prepared one
// that was asked for another takes it over later, so for a switch pass the
// size before it as `previousSize`. Gives up after the hang bound; returns
// whether the response arrived.
template <typename ProcessBlock>
bool settleReverb (const trv::ConvolutionReverb& reverb, ProcessBlock&& processBlock, int previousSize = 1)
{
    const auto arrived = [&reverb, previousSize] {
        return ! reverb.isLoading() && reverb.getCurrentImpulseSize() > 1 && reverb.getCurrentImpulseSize() != previousSize;
    };
    if (! playUntil (arrived, processBlock))
        return false;
    for (int i = 0; i < 64; ++i)
        processBlock();
    return true;
}

// The reverbs of the processor's running chain, in chain order. Only while
// no audio thread runs the chain.
inline std::vector<trv::ReverbEffect<float>*> reverbsIn (trv::TravulonProcessor& p)
{
    std::vector<trv::ReverbEffect<float>*> result;
    for (const auto& effect : p.engine.renderer.getChain())
        if (auto* reverb = dynamic_cast<trv::ReverbEffect<float>*> (effect.get()))
            result.push_back (reverb);
    return result;
}

// Waits, under the same hang bound, until the reverb's loader has done all it
// was asked; returns whether it did.
inline bool waitForLoader (const trv::ConvolutionReverb& reverb)
{
    return playUntil ([&reverb] { return ! reverb.isLoading(); }, [] {});
}

// Holds every reverb loader that reaches one stage until released.
class HeldLoaders
{
public:
    using Stage = trv::ConvolutionReverb::LoaderStage;

    // Holds nothing without a stage; counts the builds either way.
    explicit HeldLoaders (std::optional<Stage> stage)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            holdAt = stage;
            held = 0;
            builds = 0;
        }
        trv::ConvolutionReverb::setLoaderHook (&hook);
    }

    ~HeldLoaders()
    {
        release();
        trv::ConvolutionReverb::setLoaderHook (nullptr);
    }

    // Whether `count` loaders are held, after the hang bound at most, which
    // each loader held starts again.
    bool waitUntilHeld (int count)
    {
        std::unique_lock<std::mutex> lock (mutex);
        HangBound bound;
        while (held < count)
        {
            if (bound.expired (held))
                return false;
            changed.wait_for (lock, std::chrono::milliseconds (20));
        }
        return true;
    }

    int buildsStarted()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return builds;
    }

    void release()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            holdAt.reset();
        }
        changed.notify_all();
    }

private:
    static void hook (Stage stage)
    {
        std::unique_lock<std::mutex> lock (mutex);
        builds += stage == Stage::build ? 1 : 0;
        if (holdAt != stage)
            return;
        ++held;
        changed.notify_all();
        changed.wait (lock, [stage] { return holdAt != stage; });
    }

    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline std::optional<Stage> holdAt;
    static inline int held = 0;
    static inline int builds = 0;
};
} // namespace testing_support
