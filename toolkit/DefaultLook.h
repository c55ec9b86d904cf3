#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tsy
{
// Owns one look. All plug-in instances alive at the same time share one
// holder through getInstance, on whatever threads hosts build and delete them;
// the look becomes JUCE's default only while an Installation of it lives.
//
// JUCE's default look belongs to the message thread: changing it tells every
// window on the desktop, and the message thread reads it whenever it draws.
// Building or deleting a holder therefore touches no JUCE state, so a host
// thread never has to wait for the message loop (which may be busy, waiting
// on that host thread, or not running at all); the installation is made by
// what lives on the message thread and draws with the look, the editor.
template <typename LookType>
class DefaultLook
{
public:
    // Makes the holder's look JUCE's default while any Installation of it
    // lives, and keeps the holder (with its look) alive until then, whoever
    // releases the holder last. Message thread only.
    class Installation
    {
    public:
        explicit Installation (std::shared_ptr<DefaultLook> lookHolder) : holder (std::move (lookHolder))
        {
            JUCE_ASSERT_MESSAGE_THREAD
            if (holder->installations++ == 0)
                juce::LookAndFeel::setDefaultLookAndFeel (holder->look.get());
        }

        ~Installation()
        {
            JUCE_ASSERT_MESSAGE_THREAD
            // Withdrawn before the look can go, so JUCE never holds a deleted default.
            if (--holder->installations == 0 && &juce::LookAndFeel::getDefaultLookAndFeel() == holder->look.get())
                juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }

    private:
        std::shared_ptr<DefaultLook> holder;

        JUCE_DECLARE_NON_COPYABLE (Installation)
    };

    DefaultLook() : look (new LookType()) {}

    LookType& getLook() const noexcept { return *look; }

    // Finds the holder that another plug-in instance still uses, or builds one.
    static std::shared_ptr<DefaultLook> getInstance()
    {
        static juce::SpinLock lock;
        static std::weak_ptr<DefaultLook> current;

        const juce::SpinLock::ScopedLockType sl (lock);
        if (auto existing = current.lock())
            return existing;

        auto created = std::make_shared<DefaultLook>();
        current = created;
        return created;
    }

private:
    std::unique_ptr<LookType> look;
    int installations = 0; // message thread only

    JUCE_DECLARE_NON_COPYABLE (DefaultLook)
};
} // namespace tsy
