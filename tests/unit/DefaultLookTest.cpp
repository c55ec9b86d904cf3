#include <gtest/gtest.h>

#include "MessageLoopSupport.h"
#include "toolkit/DefaultLook.h"
#include "toolkit/ProductLook.h"

#include <thread>

namespace
{
using Holder = tsy::DefaultLook<trv::gui::Look>;

const juce::LookAndFeel* currentDefault()
{
    return &juce::LookAndFeel::getDefaultLookAndFeel();
}

// Runs fn on another thread while this (message) thread keeps dispatching.
template <typename Fn>
void onWorkerThread (Fn&& fn, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    testing_support::onHostThread (fn, file, line);
}
} // namespace

TEST (DefaultLook, IsSharedWhileAnyInstanceLivesAndJucesDefaultWhileAnInstallationLives)
{
    auto first = Holder::getInstance();
    auto second = Holder::getInstance();
    EXPECT_EQ (first, second);
    // Building a holder leaves JUCE's default to the message thread's installations.
    EXPECT_EQ (dynamic_cast<const trv::gui::Look*> (currentDefault()), nullptr);

    const auto* look = &first->getLook();
    {
        const Holder::Installation one (first);
        EXPECT_EQ (currentDefault(), look);
        {
            const Holder::Installation two (second);
            first.reset();
            second.reset();
        }
        // One installation still lives, and keeps the look alive with it.
        EXPECT_EQ (currentDefault(), look);
        EXPECT_EQ (&Holder::getInstance()->getLook(), look);
    }
    EXPECT_EQ (dynamic_cast<const trv::gui::Look*> (currentDefault()), nullptr);

    auto third = Holder::getInstance();
    const Holder::Installation installed (third);
    EXPECT_EQ (currentDefault(), &third->getLook());
}

TEST (DefaultLook, ThreadsBuildingProcessorsShareOneLookThread)
{
    std::shared_ptr<Holder> fromWorker;
    onWorkerThread ([&] { fromWorker = Holder::getInstance(); });
    ASSERT_NE (fromWorker, nullptr);

    auto onMessageThread = Holder::getInstance();
    EXPECT_EQ (onMessageThread, fromWorker);
    {
        const Holder::Installation installed (onMessageThread);
        EXPECT_EQ (currentDefault(), &fromWorker->getLook());
    }

    onMessageThread.reset();
    onWorkerThread ([&] { fromWorker.reset(); }); // the last release happens off the message thread
    EXPECT_EQ (dynamic_cast<const trv::gui::Look*> (currentDefault()), nullptr);
}
