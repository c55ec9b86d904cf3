/*
 * Checks how the result of a version check reaches the main panel and its about panel, and where a
 * dismissal is stored. Most of the update tests write a state and a version straight into the
 * shared checker, then either send its change message or call updateGui, and read back button
 * texts, visibility and the "dismissedVersion" setting. The fixture opens the panel on a processor
 * whose settings lie in a temporary home and whose last check is recent, so that opening it starts
 * no check of its own. The later tests do without that fixture and look at the settings file, the
 * first check and the first scene.
 */
#include <gtest/gtest.h>

#include "MessageLoopSupport.h"
#include "TemporaryHome.h"
#include "core/TravulonProcessor.h"
#include "editor/MainPanel.h"
#include "services/ApplicationFolders.h"

namespace
{
using tsy::VersionChecker;
using Action = tsy::AboutComponent::ActionButton::Action;

// Runs the message loop until no check of the shared checker is under way,
// so that no earlier result arrives in the middle of a test.
void settleChecks (const VersionChecker& checker)
{
    testing_support::dispatchUntil ([&checker] { return ! checker.isCheckRunning(); });
}

// A processor whose user settings lie below a temporary home; each holds back
// the version check by a check that has just finished, unless asked not to.
struct ProcessorInTemporaryHome
{
    // Runs after both members exist, so the time is in the settings before a derived fixture or a
    // test opens a panel on the processor.
    explicit ProcessorInTemporaryHome (bool recentCheck = true)
    {
        if (recentCheck)
            userSettings().setValue ("lastVersionCheck", juce::Time::getCurrentTime().toISO8601 (false));
    }

    // Dereferences without a check, so it must not be called once a test has taken the settings
    // away.
    juce::PropertiesFile& userSettings() { return *processor.properties.getUserSettings(); }

    // Declared before the processor, so the home is in place when the processor is built and
    // outlasts it on destruction.
    testing_support::TemporaryHome home;
    trv::TravulonProcessor processor;
};

// As a base, ProcessorInTemporaryHome is built before the panel member and destroyed after it, so
// the panel can refer to the processor for its whole life.
struct AboutPanelFixture : ::testing::Test, ProcessorInTemporaryHome
{
    AboutPanelFixture()
    {
        // The checker is shared between panels, so a check begun elsewhere could still be running
        // and overwrite what publish writes.
        settleChecks (*panel.versionChecker);
        // Without a size the bounds comparisons would hold for empty rectangles, and the dismiss
        // button would get no area.
        panel.setSize (1600, 1000);
    }

    // What a finished check leaves behind before it notifies the listeners.
    void publish (const char* version, VersionChecker::State state = VersionChecker::updateAvailable)
    {
        // Sends no message itself: a test must follow with sendSynchronousChangeMessage or
        // updateGui before the panel shows anything of it.
        panel.versionChecker->state = state;
        panel.versionChecker->latestVersion = VersionChecker::parseVersion (version);
    }

    tsy::AboutComponent& about() { return panel.aboutPanel.aboutBox; }

    trv::gui::MainPanel panel { processor };
};
} // namespace

TEST_F (AboutPanelFixture, PanelIsAHiddenChildOverTheWholeMainPanel)
{
    // The checker works with the settings of the editor opened last, here the only one.
    EXPECT_EQ (panel.versionChecker->properties, &processor.properties);
    EXPECT_EQ (panel.versionChecker->downloadUrl.toString (false), juce::String (trv::getProductInfo().downloadBaseAddress));
    EXPECT_EQ (VersionChecker::versionToString (panel.versionChecker->currentVersion), "0.9.0");

    EXPECT_EQ (panel.aboutPanel.getParentComponent(), &panel);
    EXPECT_FALSE (panel.aboutPanel.isVisible());
    EXPECT_EQ (panel.aboutPanel.getBounds(), panel.getLocalBounds());
    EXPECT_EQ (about().getBounds(), panel.aboutPanel.getLocalBounds());
    EXPECT_EQ (panel.aboutPanel.getTitle(), "About Panel");
    EXPECT_EQ (panel.aboutPanel.getDescription(), "This panel contains additional information about Travulon.");

    // The lines below index the buttons, so a wrong count has to end the test here.
    ASSERT_EQ (about().buttons.size(), 3u);
    EXPECT_EQ (about().buttons[0]->action, Action::close);
    EXPECT_EQ (about().buttons[0]->getButtonText(), "X");
    EXPECT_EQ (about().buttons[1]->action, Action::openUrl);
    EXPECT_EQ (about().buttons[1]->getButtonText(), "Homepage");
    EXPECT_EQ (about().buttons[2]->action, Action::openLogFolder);
    EXPECT_EQ (about().buttons[2]->getName(), "open_log_folder");
    EXPECT_EQ (about().updateButton.getName(), "update");
    EXPECT_EQ (about().dismissButton.getName(), "dismiss_update");
    EXPECT_TRUE (about().credits.contains ("Code"));
    EXPECT_NE (about().logoCopy, nullptr);
    EXPECT_NE (about().badgeCopy, nullptr);

    // The close button hides the panel again.
    panel.aboutPanel.setVisible (true);
    // triggerClick only posts the click, so the panel is still visible until the messages have
    // been flushed.
    about().buttons[0]->triggerClick();
    testing_support::flushMessages();
    EXPECT_FALSE (panel.aboutPanel.isVisible());
}

TEST_F (AboutPanelFixture, NoticeFollowsThePublishedAndTheDismissedVersion)
{
    struct Case
    {
        const char* stored; // null: no "dismissedVersion"
        const char* published;
        bool announced;
    };
    // An announcement needs a published version strictly newer than the stored one, compared
    // number by number: 1.2.0 against 1.2.0 is equal and 1.1.9 is older, so both stay silent.
    const Case cases[] = {
        { nullptr, "1.2.0", true },
        { "1.2.0", "1.2.0", false },
        { "1.2.0", "1.1.9", false },
        { "1.2.0", "1.10.0", true }, // 10 is newer than 2
        { "abc", "1.2.0", true },    // not a version: 0.0.0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.stored != nullptr ? c.stored : "none") + " vs " + c.published);
        // The settings live through all cases, so a case without a stored version must remove the
        // value its predecessor left.
        if (c.stored != nullptr)
            userSettings().setValue ("dismissedVersion", c.stored);
        else
            userSettings().removeValue ("dismissedVersion");
        // Both are hidden first, so that a visible panel or dismiss button can only come from this
        // case's message.
        panel.aboutPanel.setVisible (false);
        about().dismissButton.setVisible (false);

        publish (c.published);
        // The synchronous form calls the listeners before it returns, so no message loop has to
        // run before the checks.
        panel.versionChecker->sendSynchronousChangeMessage();

        EXPECT_EQ (about().updateButton.getButtonText(), juce::String ("Update to ") + c.published + " available!");
        // The update button appears for a dismissed version too; only the dismiss button and the
        // opening of the panel depend on the stored version.
        EXPECT_TRUE (about().updateButton.isVisible());
        EXPECT_EQ (about().dismissButton.isVisible(), c.announced);
        EXPECT_EQ (panel.aboutPanel.isVisible(), c.announced);
        if (c.announced)
            EXPECT_FALSE (about().dismissButton.getBounds().isEmpty());
    }
}

TEST_F (AboutPanelFixture, OnlyAnAvailableUpdateTouchesTheNotice)
{
    const auto initialText = about().updateButton.getButtonText();
    // These are states other than updateAvailable. The published 2.0.0 is newer than the running
    // 0.9.0 and nothing has been dismissed, so the state alone must keep the notice away.
    for (const auto state : { VersionChecker::notChecked, VersionChecker::noResponse, VersionChecker::upToDate,
                              VersionChecker::dismissed, VersionChecker::invalidVersion })
    {
        publish ("2.0.0", state);
        panel.updateGui();
        // The return value tells whether there is something to announce, and must be false here
        // just as after a dismissal.
        EXPECT_FALSE (panel.updateUpdateNotice());
        EXPECT_FALSE (panel.aboutPanel.isVisible());
        EXPECT_FALSE (about().updateButton.isVisible());
        EXPECT_EQ (about().updateButton.getButtonText(), initialText);
    }
}

TEST_F (AboutPanelFixture, DismissStoresTheVersionAndSilencesItsLaterAnnouncements)
{
    publish ("1.2.0");
    panel.updateGui();
    ASSERT_TRUE (panel.aboutPanel.isVisible());

    // Goes through the button rather than dismissUpdate, so the wiring of the click is covered as
    // well.
    about().dismissButton.triggerClick();
    testing_support::flushMessages();
    EXPECT_EQ (userSettings().getValue ("dismissedVersion"), "1.2.0");
    EXPECT_EQ (panel.versionChecker->state.load(), VersionChecker::dismissed);
    EXPECT_FALSE (panel.aboutPanel.isVisible());

    // Opening the panel again leaves the notice as it was.
    EXPECT_FALSE (panel.updateUpdateNotice());
    // With the state at dismissed the notice is not rebuilt, so the text and the dismiss button of
    // the last announcement remain.
    EXPECT_EQ (about().updateButton.getButtonText(), "Update to 1.2.0 available!");
    EXPECT_TRUE (about().dismissButton.isVisible());

    // A later check that reports the same version announces nothing.
    publish ("1.2.0");
    // publish has put the state back to updateAvailable, so what keeps the panel closed now is the
    // stored 1.2.0 and no longer the dismissed state.
    panel.updateGui();
    EXPECT_FALSE (panel.aboutPanel.isVisible());
    // The button was still visible a moment ago, so this update must have hidden it.
    EXPECT_FALSE (about().dismissButton.isVisible());

    // A newer one is announced again.
    publish ("1.2.1");
    panel.updateGui();
    EXPECT_TRUE (panel.aboutPanel.isVisible());
    EXPECT_TRUE (about().dismissButton.isVisible());
}

TEST_F (AboutPanelFixture, DismissWithoutSettingsOrVersion)
{
    // A published 0.0.0 is neither stored nor does it change the state.
    publish ("0.0.0");
    panel.aboutPanel.setVisible (true);
    // Called directly, since no notice was built whose button could be clicked. The panel closes
    // even though there is no version to dismiss.
    panel.dismissUpdate();
    EXPECT_EQ (panel.versionChecker->state.load(), VersionChecker::updateAvailable);
    EXPECT_FALSE (userSettings().containsKey ("dismissedVersion"));
    EXPECT_FALSE (panel.aboutPanel.isVisible());

    // Without user settings every version counts as new, and a dismissal
    // still sets the state.
    processor.properties.closeFiles();
    // getUserSettings reopens a closed file on demand. Only with empty storage parameters does it
    // have nothing to open and return null.
    processor.properties.setStorageParameters ({});
    ASSERT_EQ (processor.properties.getUserSettings(), nullptr) << "the settings were opened before";
    publish ("1.2.0");
    panel.updateGui();
    EXPECT_TRUE (panel.aboutPanel.isVisible());
    EXPECT_TRUE (about().dismissButton.isVisible());
    // There is nowhere to store the version now, so the state is the only trace of this dismissal.
    panel.dismissUpdate();
    EXPECT_EQ (panel.versionChecker->state.load(), VersionChecker::dismissed);
    EXPECT_FALSE (panel.aboutPanel.isVisible());
}

TEST_F (AboutPanelFixture, TwoMainPanelsShareOneChecker)
{
    // A second editor on the same processor, held by pointer so that it can be closed in the
    // middle of the test.
    auto second = std::make_unique<trv::gui::MainPanel> (processor);
    EXPECT_EQ (second->versionChecker, panel.versionChecker);

    publish ("1.2.0");
    // One message has to reach both panels, as both listen to the same checker.
    panel.versionChecker->sendSynchronousChangeMessage();
    EXPECT_TRUE (panel.aboutPanel.isVisible());
    EXPECT_TRUE (second->aboutPanel.isVisible());

    // Closing one editor keeps the checker, its state and its listeners for the other.
    std::weak_ptr<VersionChecker> checker = panel.versionChecker;
    second.reset();
    ASSERT_FALSE (checker.expired());
    EXPECT_EQ (checker.lock()->state.load(), VersionChecker::updateAvailable);
    // Hidden again, so that the last check proves a fresh delivery and not the earlier one.
    panel.aboutPanel.setVisible (false);
    panel.versionChecker->sendSynchronousChangeMessage();
    EXPECT_TRUE (panel.aboutPanel.isVisible());
}

TEST_F (AboutPanelFixture, EditorOfAnotherInstanceClosingLeavesTheDismissalWorking)
{
    // The other instance's editor opens last, so the checker holds its
    // settings until that editor closes.
    {
        trv::TravulonProcessor other;
        // A recent time keeps the second editor from starting a check that would replace the
        // published results below.
        other.properties.getUserSettings()->setValue ("lastVersionCheck", juce::Time::getCurrentTime().toISO8601 (false));
        // Declared after its processor, so the editor closes first when the scope ends.
        trv::gui::MainPanel otherPanel { other };
        ASSERT_EQ (panel.versionChecker->properties, &other.properties);
    }

    // Written only after the other editor is gone. If the panel still looked at that instance's
    // settings, it would not find this 1.2.0 and would announce it.
    userSettings().setValue ("dismissedVersion", "1.2.0");
    publish ("1.2.0");
    panel.versionChecker->sendSynchronousChangeMessage();
    EXPECT_FALSE (panel.aboutPanel.isVisible());
    EXPECT_FALSE (about().dismissButton.isVisible());

    publish ("1.3.0");
    panel.versionChecker->sendSynchronousChangeMessage();
    ASSERT_TRUE (panel.aboutPanel.isVisible());
    about().dismissButton.triggerClick();
    testing_support::flushMessages();
    // The dismissal must land in the settings of the editor that remains.
    EXPECT_EQ (userSettings().getValue ("dismissedVersion"), "1.3.0");
}

TEST (AboutPanelLogFolder, RevealsOnlyAnExistingFile)
{
    EXPECT_FALSE (trv::gui::revealInFileBrowser (juce::File()));
    // The random part of the name ensures that no such file exists. A path that is set but leads
    // nowhere must fail like the empty one above.
    EXPECT_FALSE (trv::gui::revealInFileBrowser (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                     .getChildFile ("travulon-no-such-log-" + juce::Uuid().toString())));
}

TEST (ProcessorSettings, LieBesideTheDataFolderAndFeedTheEditor)
{
    testing_support::TemporaryHome home;
    {
        // Lives in its own scope, because the changed settings are saved when the processor and
        // its settings file object are destroyed.
        trv::TravulonProcessor processor;
        auto* settings = processor.properties.getUserSettings();
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (settings->getFile(), tsy::getAppDataFolder (trv::getProductInfo(), {}).getChildFile ("Travulon.settings"));
        EXPECT_TRUE (settings->getFile().isAChildOf (home.getFolder()));
        settings->setValue ("scene_show_sliders", true);
    }

    // A later instance reads what the user put into the file.
    trv::TravulonProcessor processor;
    // The shared look is JUCE's default while the editor that holds a panel lives.
    const tsy::DefaultLook<trv::gui::Look>::Installation lookInstalled { processor.defaultLook };
    // Opened without a main panel, so the test itself has to install the look first.
    trv::gui::ScenePanel scene { processor };
    scene.setSize (600, 400);
    EXPECT_TRUE (scene.showSliders);
    // In 600 by 400 the orbit slider fills the bottom 25 pixels from y = 375. The zoom slider runs
    // from 5 to 370 and so ends 5 pixels above it.
    EXPECT_EQ (scene.orbitSlider.getBounds(), juce::Rectangle<int> (5, 375, 585, 25));
    EXPECT_EQ (scene.zoomSlider.getBounds(), juce::Rectangle<int> (15, 5, 25, 365));
}

TEST (ProcessorSettings, OpeningAnEditorChecksOnceAndRecordsTheTime)
{
    // Without a recorded time the check is due, so opening the panel starts one.
    ProcessorInTemporaryHome instance (false);
    ASSERT_FALSE (instance.userSettings().containsKey ("lastVersionCheck"));

    trv::gui::MainPanel panel { instance.processor };
    // The download base of the tests holds no answer.
    settleChecks (*panel.versionChecker);
    EXPECT_FALSE (panel.versionChecker->isCheckRunning());
    EXPECT_EQ (panel.versionChecker->state.load(), VersionChecker::noResponse);
    // The time is recorded although no answer came, and a failed check does not open the about
    // panel.
    EXPECT_TRUE (instance.userSettings().containsKey ("lastVersionCheck"));
    EXPECT_FALSE (panel.aboutPanel.isVisible());
}

TEST (ProcessorSettings, FirstSceneFollowsTheModeParameter)
{
    testing_support::TemporaryHome home;
    trv::TravulonProcessor processor;
    for (const auto& [mode, expected] : { std::pair<float, tsy::Scene*> { 1.0f, &processor.engine.pathScene },
                                          std::pair<float, tsy::Scene*> { 0.0f, &processor.engine.automatedScene } })
    {
        auto* parameter = processor.parameters.getParameter ("anim-mode");
        // The host call takes a value from 0 to 1, so the plain mode has to be converted first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (mode));
        // Built anew for each mode and only after the parameter is set, since the test is about
        // the scene a panel starts with.
        trv::gui::MainPanel panel { processor };
        EXPECT_EQ (panel.scenePanel.sceneEditor.getScene(), expected);
        settleChecks (*panel.versionChecker);
    }
}
