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

TEST (DefaultLook, IsSharedWhileAnyInstanceLivesAndWithdrawnAfterTheLast)
{
    auto first = Holder::getInstance();
    auto second = Holder::getInstance();
    EXPECT_EQ (first, second);
    EXPECT_EQ (currentDefault(), &first->getLook());

    const auto* look = &first->getLook();
    first.reset();
    EXPECT_EQ (currentDefault(), look);

    second.reset();
    EXPECT_EQ (dynamic_cast<const trv::gui::Look*> (currentDefault()), nullptr);

    auto third = Holder::getInstance();
    EXPECT_EQ (currentDefault(), &third->getLook());
}

TEST (DefaultLook, ThreadsBuildingProcessorsShareOneLookInstalledUnderTheMessageLock)
{
    std::shared_ptr<Holder> fromWorker;
    onWorkerThread ([&] { fromWorker = Holder::getInstance(); });
    ASSERT_NE (fromWorker, nullptr);
    EXPECT_EQ (currentDefault(), &fromWorker->getLook());

    auto onMessageThread = Holder::getInstance();
    EXPECT_EQ (onMessageThread, fromWorker);

    onMessageThread.reset();
    onWorkerThread ([&] { fromWorker.reset(); }); // the last release happens off the message thread
    EXPECT_EQ (dynamic_cast<const trv::gui::Look*> (currentDefault()), nullptr);
}
