#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tsy
{
namespace detail
{
    // JUCE's default look may only be changed with the message manager held.
    // Processors can be built on any thread, so the change is made directly on
    // the message thread (or where there is no message manager at all), and
    // under a message-manager lock elsewhere.
    template <typename Fn>
    void withMessageManagerLocked (Fn&& fn)
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        if (mm == nullptr || mm->currentThreadHasLockedMessageManager())
        {
            fn();
            return;
        }

        const juce::MessageManagerLock lock;
        if (lock.lockWasGained())
            fn();
    }
} // namespace detail

// Owns one look and makes it JUCE's default look-and-feel while it lives.
// All plug-in instances alive at the same time share one holder through
// getInstance.
template <typename LookType>
class DefaultLook
{
public:
    DefaultLook() : DefaultLook (Deferred {}) { install(); }

    ~DefaultLook()
    {
        // Withdraw the look before deleting it, so JUCE never holds a deleted default.
        detail::withMessageManagerLocked ([this] {
            if (&juce::LookAndFeel::getDefaultLookAndFeel() == look.get())
                juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        });
    }

    LookType& getLook() const noexcept { return *look; }

    // Finds the holder that another plug-in instance still uses, or builds one.
    static std::shared_ptr<DefaultLook> getInstance()
    {
        static juce::SpinLock lock;
        static std::weak_ptr<DefaultLook> current;

        std::shared_ptr<DefaultLook> created;
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            if (auto existing = current.lock())
                return existing;

            created.reset (new DefaultLook (Deferred {}));
            current = created;
        }

        // Installed outside the spin lock: waiting for the message thread while
        // holding it would dead-lock a message thread that builds a processor too.
        created->install();
        return created;
    }

private:
    struct Deferred {};

    explicit DefaultLook (Deferred) : look (new LookType()) {}

    void install()
    {
        detail::withMessageManagerLocked ([this] { juce::LookAndFeel::setDefaultLookAndFeel (look.get()); });
    }

    std::unique_ptr<LookType> look;

    JUCE_DECLARE_NON_COPYABLE (DefaultLook)
};
} // namespace tsy
