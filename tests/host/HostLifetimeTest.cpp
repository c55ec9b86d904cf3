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
    // follows the turn that served the plug-in's last message, if it posts.
    bool deleteAfterTheLoopRan()
    {
        runLoopFor (50);
        serveThePluginsNextMessage();
        return deleteNext();
    }

    // When the plug-in queues a message within 100 ms, runs one turn of the
    // loop, which hands it over: the plug-in's timers have just been served.
    // An instance that is not processing queues none.
    void serveThePluginsNextMessage()
    {
        if (pluginQueued (100))
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }

    // The deletion as the host's next message, which first holds the message
    // thread for watchMs while it watches the plug-in's queue: true when the
    // plug-in had nothing there and nothing came, so nothing of it was
    // queued nor pending (a timer of its own would post within its period).
    bool deleteFindingNothingQueued (int watchMs)
    {
        std::atomic<bool> deleted { false }, queued { false };
        juce::MessageManager::callAsync ([&] {
            queued = pluginQueued (watchMs);
            plugin.reset();
            deleted = true;
        });
        return runLoopUntil ([&deleted] { return deleted.load(); }) && ! queued;
    }

private:
    // Whether the plug-in's queue holds a message, or one comes within
    // waitMs. Its queue is the descriptor of its own that leads back into
    // this process (the others, its display connection, lead to the display
    // server).
    bool pluginQueued (int waitMs) const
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
        EXPECT_FALSE (watched.empty()) << "no queue of the plug-in's found";
        return ! watched.empty() && poll (watched.data(), (nfds_t) watched.size(), waitMs) > 0;
    }

public:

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
        runLoopFor (3000);
        host.serveThePluginsNextMessage();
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

// A host deletes its last instance after using it in one of the ways below,
// on machines busy with other work. Nothing of the plug-in is queued for the
// host's loop when its own message deletes the instance, nor falls due while
// the host holds its message thread: the host gathers what is ready before
// it runs anything, so whatever of the plug-in is ready beside that message
// is called through the run loop the deletion frees.
TEST (HostLifetime, TheLastInstanceIsDeletedWithNothingOfThePluginQueued)
{
    LifetimeHost host;
    ASSERT_TRUE (host.found()) << host_testing::bundle().getFullPathName();

    juce::MemoryBlock state;
    {
        auto* plugin = host.open();
        ASSERT_NE (plugin, nullptr);
        plugin->getParameters()[0]->setValueNotifyingHost (1.0f);
        plugin->getStateInformation (state);
        ASSERT_TRUE (host.deleteAfterTheLoopRan());
    }

    // Busy cores: threads that spin beside the host while it works.
    std::atomic<bool> busy { true };
    std::vector<std::thread> spinners;
    for (int i = 0; i < 2; ++i)
        spinners.emplace_back ([&busy] {
            while (busy.load())
                ;
        });

    const auto moveParameters = [] (juce::AudioPluginInstance& p) {
        for (int i = 0; i < ownParameters; ++i)
            p.getParameters()[i]->setValueNotifyingHost (0.9f - 0.05f * (float) i);
    };
    const auto play = [] (juce::AudioPluginInstance& p) {
        EXPECT_TRUE (std::isfinite (host_testing::loudestOfTone (p, 20, 512)));
    };
    struct Use
    {
        const char* name;
        std::function<void (juce::AudioPluginInstance&)> run;
    };
    const Use uses[] = {
        { "nothing", [] (juce::AudioPluginInstance&) {} },
        { "parameters moved on the message thread", moveParameters },
        { "parameters moved on another thread", [&] (juce::AudioPluginInstance& p) { onOtherThread ([&] { moveParameters (p); }); } },
        { "state saved and restored on the message thread", [&] (juce::AudioPluginInstance& p) {
             juce::MemoryBlock saved;
             p.getStateInformation (saved);
             p.setStateInformation (state.getData(), (int) state.getSize());
         } },
        { "state saved and restored on another thread", [&] (juce::AudioPluginInstance& p) {
             onOtherThread ([&] {
                 juce::MemoryBlock saved;
                 p.getStateInformation (saved);
                 p.setStateInformation (state.getData(), (int) state.getSize());
             });
         } },
        { "prepared and played on another thread, released on the message thread", [&] (juce::AudioPluginInstance& p) {
             onOtherThread ([&] {
                 p.prepareToPlay (48000.0, 512);
                 play (p);
             });
             p.releaseResources();
         } },
        { "prepared, played and released on another thread", [&] (juce::AudioPluginInstance& p) {
             onOtherThread ([&] {
                 p.prepareToPlay (48000.0, 512);
                 play (p);
                 p.releaseResources();
             });
         } },
    };

    for (const auto& use : uses)
    {
        SCOPED_TRACE (use.name);
        auto* plugin = host.open();
        ASSERT_NE (plugin, nullptr);
        use.run (*plugin);
        // The host serves what the plug-in had queued by then, then turns to
        // the deletion, holding its message thread longer than any timer of
        // the plug-in's own would wait.
        runLoopFor (50);
        EXPECT_TRUE (host.deleteFindingNothingQueued (700));
    }

    busy = false;
    for (auto& spinner : spinners)
        spinner.join();
}
