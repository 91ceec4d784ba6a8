#include "app/AudioSettingsChange.h"
#include "ui/BasePopupDialog.h"
#include "ui/PopupTestFixture.h"
#include <vector>

namespace
{
enum class Action
{
    deviceChange, // the device manager reports a change
    pressStop,
    pressEscape
};

struct UserEvent
{
    int atMs; // from the moment the window opened
    Action action;
};

enum class Outcome
{
    changed,
    stopped,
    gaveUp
};

struct RetryCase
{
    const char* name;
    std::vector<const char*> errors; // attempt n reports errors[n], "" when the device opened;
                                     // the last one repeats
    std::vector<UserEvent> events;
    std::vector<int> attemptTimes; // from the moment the window opened
    Outcome outcome;
    const char* result; // what apply() returns, and the warning's text when it gives up
};

void PrintTo (const RetryCase& c, std::ostream* os) { *os << c.name; }

// Attempts come 1 ms after the window opens, then every 20 s while they fail, 2 s after a change
// report that is not an attempt's own (more than 1 s after it), and never after 60 s.
const RetryCase retryCases[] = {
    { "SucceedsFirstTry", { "" }, {}, { 1 }, Outcome::changed, "" },
    { "FailsThenSucceedsAtARetry",
      { "Device busy (1)", "Device busy (2)", "" },
      {},
      { 1, 20001, 40001 },
      Outcome::changed,
      "" },
    { "ChangeReportBringsTheRetryForward",
      { "Device unplugged", "" },
      { { 5000, Action::deviceChange } },
      { 1, 7000 },
      Outcome::changed,
      "" },
    { "ChangeReportRightAfterAnAttemptIsItsOwn",
      { "Device busy", "" },
      { { 800, Action::deviceChange } },
      { 1, 20001 },
      Outcome::changed,
      "" },
    { "GivesUpAfterSixtySeconds",
      { "Error 1", "Error 2", "Error 3", "Error 4", "Error 5" },
      {},
      { 1, 20001, 40001, 60000 },
      Outcome::gaveUp,
      "Error 4" },
    { "RetryAfterAChangeReportKeepsTheSixtySecondLimit",
      { "Device busy" },
      { { 45000, Action::deviceChange } },
      { 1, 20001, 40001, 47000, 60000 },
      Outcome::gaveUp,
      "Device busy" },
    { "UserPressesStop",
      { "Device busy" },
      { { 30000, Action::pressStop } },
      { 1, 20001 },
      Outcome::stopped,
      "" },
    { "EscapeStopsLikeTheButton",
      { "Device busy" },
      { { 50000, Action::pressEscape } },
      { 1, 20001, 40001 },
      Outcome::stopped,
      "" },
};

/** Plays one case. As the change window's clock it jumps straight to the next moment something is
    due: a retry, or one of the case's events. Any other popup is answered with its first button.
    Each step runs from the modal loop of the popup open at that moment, one step at a time; a
    popup joining the main content brings the next step. */
class ScriptedSession final : public AudioSettingsChange::Clock, private juce::ComponentListener
{
public:
    // The counter wraps round half-way through the minute, as it does every 49.7 days.
    static constexpr juce::uint32 openedAt = 0xffffffffu - 30000u;

    struct SeenPopup
    {
        juce::String title, message, firstButton;
        bool shownOverOwner;
    };

    ScriptedSession (const RetryCase& c, juce::AudioDeviceManager& d, PopupManager& p)
        : testCase (c), devices (d), popups (p)
    {
        popups.getOwner().addComponentListener (this);
    }

    ~ScriptedSession() override
    {
        popups.getOwner().removeComponentListener (this);
        masterReference.clear();
    }

    juce::uint32 getMillisecondCounter() override { return now; }

    void callAfter (int delayMs, std::function<void()> callback) override
    {
        EXPECT_GT (delayMs, 0);
        dueAt = now + (juce::uint32) delayMs;
        due = std::move (callback);
        postStep();
    }

    void cancel() override { due = nullptr; }

    juce::String attempt()
    {
        attemptTimes.push_back (sinceOpened (now));
        auto index = juce::jmin (attemptTimes.size(), testCase.errors.size()) - 1;
        return testCase.errors[index];
    }

    std::vector<int> attemptTimes;
    std::vector<SeenPopup> seenPopups; // each popup once, in the order they opened

private:
    static int sinceOpened (juce::uint32 time) { return (int) (time - openedAt); }

    void postStep()
    {
        if (stepPosted)
            return;
        stepPosted = true;
        juce::WeakReference<ScriptedSession> self (this);
        juce::MessageManager::callAsync ([self] {
            if (auto* session = self.get())
                session->step();
        });
    }

    void step()
    {
        stepPosted = false;
        auto* popup =
            dynamic_cast<BasePopupDialog*> (juce::Component::getCurrentlyModalComponent());
        if (popup == nullptr)
            return; // between two popups: the next one brings its own step
        note (*popup);

        if (popup->getTitleText() != "Changing audio settings")
            popup->getButtonBar().getButton (0)->triggerClick();
        else
            advance (*popup);
        postStep();
    }

    void advance (BasePopupDialog& window)
    {
        const bool eventLeft = nextEvent < testCase.events.size();
        if (! eventLeft && due == nullptr)
        {
            ADD_FAILURE() << "the window waits for nothing at " << sinceOpened (now) << " ms";
            return pressEscape (window);
        }
        if (sinceOpened (now) > 10 * 60 * 1000)
        {
            ADD_FAILURE() << "still trying after ten minutes";
            return pressEscape (window);
        }

        if (eventLeft && (due == nullptr || testCase.events[nextEvent].atMs <= sinceOpened (dueAt)))
        {
            const auto& event = testCase.events[nextEvent++];
            now = openedAt + (juce::uint32) event.atMs;
            switch (event.action)
            {
                case Action::deviceChange:
                    devices.sendSynchronousChangeMessage();
                    break;
                case Action::pressStop:
                    ASSERT_EQ (window.getButtonBar().getButton (0)->getButtonText(), "Stop");
                    window.getButtonBar().getButton (0)->triggerClick();
                    break;
                case Action::pressEscape:
                    pressEscape (window);
                    break;
            }
            return;
        }

        now = dueAt;
        auto call = std::move (due);
        due = nullptr;
        call();
    }

    void componentChildrenChanged (juce::Component&) override { postStep(); }

    static void pressEscape (BasePopupDialog& window)
    {
        window.getButtonBar().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), &window);
    }

    void note (BasePopupDialog& popup)
    {
        if (&popup == lastSeen && popup.getTitleText() == seenPopups.back().title)
            return;
        lastSeen = &popup;
        auto* button = popup.getButtonBar().getButton (0);
        auto& owner = popups.getOwner();
        seenPopups.push_back ({ popup.getTitleText(),
                                popup.getMessage().getText(),
                                button != nullptr ? button->getButtonText() : juce::String(),
                                popups.getTopmost() == &popup && popup.isVisible()
                                    && popup.getParentComponent() == &owner
                                    && popup.getBounds() == owner.getLocalBounds() });
    }

    const RetryCase& testCase;
    juce::AudioDeviceManager& devices;
    PopupManager& popups;
    juce::uint32 now = openedAt, dueAt = 0;
    std::function<void()> due;
    size_t nextEvent = 0;
    bool stepPosted = false;
    const BasePopupDialog* lastSeen = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptedSession)
};
} // namespace

class AudioSettingsChangeTest : public PopupTestFixture,
                                public ::testing::WithParamInterface<RetryCase>
{};

TEST_P (AudioSettingsChangeTest, RetriesUntilTheDeviceOpensOrGivesUp)
{
    const auto& c = GetParam();
    juce::AudioDeviceManager devices;
    ScriptedSession session (c, devices, *manager);

    auto result = AudioSettingsChange::apply (
        devices, [&session] { return session.attempt(); }, session);

    EXPECT_EQ (session.attemptTimes, c.attemptTimes);
    EXPECT_EQ (result, juce::String (c.result));

    const auto& seen = session.seenPopups;
    ASSERT_FALSE (seen.empty());
    EXPECT_EQ (seen[0].title, "Changing audio settings");
    EXPECT_EQ (seen[0].message, "Please wait...");
    EXPECT_EQ (seen[0].firstButton, "Stop");
    EXPECT_TRUE (seen[0].shownOverOwner) << "the window covers the main content while it waits";

    if (c.outcome == Outcome::gaveUp)
    {
        ASSERT_EQ (seen.size(), 2u);
        EXPECT_EQ (seen[1].title, "Error when trying to open audio device!");
        EXPECT_EQ (seen[1].message, c.result) << "the last attempt's error";
        EXPECT_EQ (seen[1].firstButton, "OK");
        EXPECT_TRUE (seen[1].shownOverOwner);
    }
    else
    {
        EXPECT_EQ (seen.size(), 1u) << "no warning";
    }
    EXPECT_EQ (manager->getNumOpen(), 0);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          AudioSettingsChangeTest,
                          ::testing::ValuesIn (retryCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

namespace
{
/** A device type like ALSA's on a machine with or without a sound card; its one device, when
    there is one, is busy and never opens. */
class StandInDeviceType final : public juce::AudioIODeviceType
{
public:
    explicit StandInDeviceType (juce::StringArray names)
        : juce::AudioIODeviceType ("Stand-in"), deviceNames (std::move (names))
    {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return deviceNames; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        return nullptr;
    }

private:
    juce::StringArray deviceNames;
};

struct DeviceTypeCase
{
    const char* name;
    std::vector<const char*> deviceNames; // no juce::StringArray: a static one reads as leaked
    std::vector<int> attemptTimes;
    const char* result;
};

void PrintTo (const DeviceTypeCase& c, std::ostream* os) { *os << c.name; }

const char* const notOpened = "No audio device of this type could be opened.";

const DeviceTypeCase deviceTypeCases[] = {
    // Regression: a type without any device kept "Please wait..." up for a whole minute.
    { "NoDeviceFailsAtOnce",
      {},
      { 1 },
      "No Stand-in audio device was found on this computer. Connect a sound card, or choose "
      "another audio device type." },
    { "BusyDeviceIsRetried", { "Card 1" }, { 1, 20001, 40001, 60000 }, notOpened },
};
} // namespace

class AudioSettingsChangeDeviceTypeTest : public PopupTestFixture,
                                          public ::testing::WithParamInterface<DeviceTypeCase>
{};

TEST_P (AudioSettingsChangeDeviceTypeTest, GivesUpAtOnceOnlyWithoutADevice)
{
    const auto& c = GetParam();
    juce::AudioDeviceManager devices;
    juce::StringArray names;
    for (auto* name : c.deviceNames)
        names.add (name);
    devices.addAudioDeviceType (std::make_unique<StandInDeviceType> (names));
    const RetryCase script { c.name, { notOpened }, {}, {}, Outcome::gaveUp, c.result };
    ScriptedSession session (script, devices, *manager);

    // What the settings panel does when a device type is chosen.
    auto result = AudioSettingsChange::apply (
        devices,
        [&] {
            session.attempt();
            devices.setCurrentAudioDeviceType ("Stand-in", true);
            return devices.getCurrentAudioDevice() != nullptr ? juce::String()
                                                              : juce::String (notOpened);
        },
        session);

    EXPECT_EQ (session.attemptTimes, c.attemptTimes);
    EXPECT_EQ (result, juce::String (c.result));
    ASSERT_EQ (session.seenPopups.size(), 2u);
    EXPECT_EQ (session.seenPopups[1].title, "Error when trying to open audio device!");
    EXPECT_EQ (session.seenPopups[1].message, c.result);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          AudioSettingsChangeDeviceTypeTest,
                          ::testing::ValuesIn (deviceTypeCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
