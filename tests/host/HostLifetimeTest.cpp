// Instances opened, used and deleted one after another while the message loop
// runs, the way a validating host works through a plug-in.
//
// On Linux a JUCE host runs the plug-in's message queue from its own loop:
// it watches the plug-in's descriptors and calls the plug-in back for one
// that is ready, which its queue's is while it holds a message. The host
// gathers the ready descriptors before it calls any of them, so when its own
// message (first in line) deletes the last instance, the call for the
// plug-in's descriptor still follows, through the run loop that the deletion
// freed. Whatever the plug-in has queued when the host turns to such a
// message therefore brings the host down; the address sanitizer reports it.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
// The run loop's descriptors, to see the plug-in's queue from the host.
#include <juce_events/native/juce_EventLoopInternal_linux.h>

#include "HostPlugin.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using host_testing::onOtherThread;
using host_testing::runLoopUntil;

constexpr int ownParameters = 13;

void runLoopFor (int ms)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    runLoopUntil ([until] { return juce::Time::getMillisecondCounter() >= until; });
}

// A host that opens instances of the built bundle one at a time.
class LifetimeHost
{
public:
    LifetimeHost() : ownDescriptors (juce::LinuxEventLoopInternal::getRegisteredFds())
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, host_testing::bundle().getFullPathName());
        if (! found.isEmpty())
            description = *found[0];
    }

    bool found() const { return description.name.isNotEmpty(); }

    juce::AudioPluginInstance* open()
    {
        juce::String error;
        plugin = format.createInstanceFromDescription (description, 48000.0, 512, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return plugin.get();
    }

    // The deletion as the host's next message; true once the loop has run it.
    bool deleteNext()
    {
        auto deleted = std::make_shared<std::atomic<bool>> (false); // outlives a wait that gave up
        juce::MessageManager::callAsync ([this, deleted] {
            window.reset();
            plugin.reset();
            *deleted = true;
        });
        return runLoopUntil ([&deleted] { return deleted->load(); });
    }

    // As hosts delete instances: the loop runs a moment, and the deletion
    // follows the turn that served the plug-in's last message.
    bool deleteAfterTheLoopRan()
    {
        runLoopFor (50);
        return waitForTheNextPluginMessage() && deleteNext();
    }

    // Waits (for at most the hang limit) until the plug-in has queued a
    // message, then runs one turn of the loop, which hands it over: the
    // plug-in's timers have just been served. The plug-in's queue is the
    // descriptor of its own that leads back into this process (the others,
    // its display connection, lead to the display server).
    bool waitForTheNextPluginMessage()
    {
        std::vector<pollfd> watched;
        for (int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        {
            ucred peer {};
            socklen_t size = sizeof (peer);
            if (std::find (ownDescriptors.begin(), ownDescriptors.end(), fd) == ownDescriptors.end()
                && getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid == getpid())
                watched.push_back ({ fd, POLLIN, 0 });
        }
        if (watched.empty() || poll (watched.data(), (nfds_t) watched.size(), 30000) <= 0)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
        return true;
    }

    // The editor in a window of the host's, as hosts embed it.
    void showEditor()
    {
        window = std::make_unique<juce::DocumentWindow> ("Host", juce::Colours::black, 0);
        window->setContentOwned (plugin->createEditorIfNeeded(), true);
        window->setVisible (true);
    }

    void closeEditor() { window.reset(); }

private:
    const std::vector<int> ownDescriptors;
    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::DocumentWindow> window;
};

bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace

// An instance that is not processing has nothing to do on the message
// thread, so while the host is busy with its own work nothing of it piles up
// in the queue for the host's next message, the deletion, to meet.
TEST (HostLifetime, IdleInstanceDeletedRightAfterTheHostWasBusy)
{
    LifetimeHost host;
    ASSERT_TRUE (host.found()) << host_testing::bundle().getFullPathName();

    for (int cycle = 0; cycle < 3; ++cycle)
    {
        SCOPED_TRACE (cycle);
        ASSERT_NE (host.open(), nullptr);
        // Open for a while, as instances are before a host deletes them;
        // then the host is busy straight after the plug-in was last served.
        // The timer that writes the parameter tree has by then slowed to
        // several times the 50 ms, as it does while nothing changes, so only
        // another timer of the plug-in's own can fall due meanwhile.
        runLoopFor (3000);
        ASSERT_TRUE (host.waitForTheNextPluginMessage());
        juce::Thread::sleep (50);
        ASSERT_TRUE (host.deleteNext());
    }
}

// Instance after instance, each used in another way and then deleted: what
// an instance leaves behind or posts later must not outlive it.
TEST (HostLifetime, OpenedUsedAndDeletedRepeatedly)
{
    LifetimeHost host;
    ASSERT_TRUE (host.found()) << host_testing::bundle().getFullPathName();
    const bool display = hasDisplay();

    juce::MemoryBlock state;
    {
        auto* plugin = host.open();
        ASSERT_NE (plugin, nullptr);
        for (int i = 0; i < ownParameters; ++i)
            plugin->getParameters()[i]->setValueNotifyingHost (std::fmod (0.2f + 0.07f * (float) i, 1.0f));
        plugin->getStateInformation (state);
        ASSERT_TRUE (host.deleteAfterTheLoopRan());
    }

    const auto restore = [&state] (juce::AudioPluginInstance& p) { p.setStateInformation (state.getData(), (int) state.getSize()); };
    const auto processOnAudioThread = [] (juce::AudioPluginInstance& p) {
        p.prepareToPlay (48000.0, 512);
        onOtherThread ([&p] { EXPECT_TRUE (std::isfinite (host_testing::loudestOfTone (p, 40, 512))); });
    };
    struct Use
    {
        const char* name;
        bool needsDisplay;
        std::function<void (juce::AudioPluginInstance&)> run;
    };
    const Use uses[] = {
        { "nothing", false, [] (juce::AudioPluginInstance&) {} },
        { "blocks processed, then released", false, [&] (juce::AudioPluginInstance& p) {
             processOnAudioThread (p);
             p.releaseResources();
         } },
        { "blocks processed, not released", false, processOnAudioThread },
        { "state restored", false, restore },
        { "parameters moved from another thread", false, [] (juce::AudioPluginInstance& p) {
             onOtherThread ([&p] {
                 for (int i = 0; i < ownParameters; ++i)
                     p.getParameters()[i]->setValueNotifyingHost (0.9f - 0.05f * (float) i);
             });
         } },
        { "editor shown and closed", true, [&host] (juce::AudioPluginInstance&) {
             host.showEditor();
             runLoopFor (300);
             host.closeEditor();
         } },
        { "editor left open, state restored and blocks processed", true, [&] (juce::AudioPluginInstance& p) {
             host.showEditor();
             runLoopFor (300);
             restore (p);
             processOnAudioThread (p);
         } },
    };

    for (const auto& use : uses)
    {
        if (use.needsDisplay && ! display)
            continue;
        SCOPED_TRACE (use.name);
        auto* plugin = host.open();
        ASSERT_NE (plugin, nullptr);
        use.run (*plugin);
        ASSERT_TRUE (host.deleteAfterTheLoopRan());
    }
}
