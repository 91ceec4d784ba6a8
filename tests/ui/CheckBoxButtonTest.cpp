/*
 * Checks CheckBoxButton in two ways. A parameterised table pins getBoxSize against the button
 * height. Window-backed fixtures place real boxes on the WidgetWindow host and click them. Without
 * a radio group a click toggles the state between 0 and 1 and notifies listeners. In a group a
 * click sets 2 and clears every other box of the same parent, plain boxes included, but not boxes
 * under another parent. Each fixture test starts with SHOW_WINDOW_OR_SKIP.
 */
#include "ui/CheckBoxButton.h"
#include "WidgetWindow.h"

namespace
{
struct BoxCase
{
    const char* name;
    int height;
    float box;
};

// Lets gtest print a case by its name in failure messages instead of dumping the struct's bytes.
void PrintTo (const BoxCase& c, std::ostream* os) { *os << c.name; }

// Three quarters of the height, never more than 15 pixels.
const BoxCase boxCases[] = {
    { "Short", 12, 9.0f },
    { "Exactly20", 20, 15.0f },
    { "TallCapped", 40, 15.0f },
};

class CheckBoxButtonBoxTest : public ::testing::TestWithParam<BoxCase>
{};
} // namespace

TEST_P (CheckBoxButtonBoxTest, BoxSizeFollowsTheHeight)
{
    // Worked through the table: 0.75 × 12 = 9; at 20 the ratio and the cap meet at 15; at 40 the
    // 30 is cut down to 15.
    EXPECT_FLOAT_EQ (CheckBoxButton::getBoxSize (GetParam().height), GetParam().box);
}

// Test names come from the case names, so they must stay unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P (Table,
                          CheckBoxButtonBoxTest,
                          ::testing::ValuesIn (boxCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

class CheckBoxButtonTest : public WidgetWindow
{
protected:
    // Gives the state of every box in the order add created them, so one comparison checks a whole
    // group.
    std::vector<int> states() const
    {
        std::vector<int> result;
        for (auto* b : boxes)
            result.push_back (b->getState());
        return result;
    }

    CheckBoxButton* add (const juce::String& text, int group)
    {
        auto* box = boxes.add (new CheckBoxButton (text));
        box->setRadioGroup (group);
        host.addAndMakeVisible (box);
        // boxes.size() - 1 is the new box's index, so boxes stack 30 pixels apart from y = 20 (the
        // third at y = 80); height 24 leaves a 6 pixel gap, so no two overlap.
        box->setBounds (20, 20 + 30 * (boxes.size() - 1), 150, 24);
        return box;
    }

    juce::OwnedArray<CheckBoxButton> boxes;

    // Children are detached from host before the OwnedArray deletes them, so host never holds a
    // pointer to a deleted box.
    void TearDown() override
    {
        host.removeAllChildren();
        boxes.clear();
        WidgetWindow::TearDown();
    }
};

TEST_F (CheckBoxButtonTest, WithoutAGroupAClickTogglesBetweenClearAndChecked)
{
    SHOW_WINDOW_OR_SKIP();
    auto* box = add ("Normalize", 0);
    // Local listener that counts buttonClicked calls; it is removed before the test returns
    // because it dies with the test's scope.
    struct Clicks final : public juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override { ++count; }
        int count = 0;
    } clicks;
    box->addListener (&clicks);

    click (*box);
    EXPECT_EQ (box->getState(), 1);
    EXPECT_TRUE (box->getToggleState());
    click (*box);
    EXPECT_EQ (box->getState(), 0);
    EXPECT_EQ (clicks.count, 2);
    box->removeListener (&clicks);
}

TEST_F (CheckBoxButtonTest, InARadioGroupAClickSelectsItAndClearsEveryOtherBoxOfTheParent)
{
    SHOW_WINDOW_OR_SKIP();
    auto* a = add ("44.1 kHz", 1);
    auto* b = add ("48 kHz", 1);
    add ("96 kHz", 1);
    // A box in a radio group carries the "RADIO" property, which the look and feel reads to draw
    // the radio square.
    EXPECT_TRUE ((bool) a->getProperties()["RADIO"]);

    click (*b);
    // 2 marks the selected box of a radio group; the others read 0.
    EXPECT_EQ (states(), (std::vector<int> { 0, 2, 0 }));
    click (*a);
    EXPECT_EQ (states(), (std::vector<int> { 2, 0, 0 }));
    // A second click on the selected one clears it: radio sets switch between 0 and 2.
    click (*a);
    EXPECT_EQ (states(), (std::vector<int> { 0, 0, 0 }));
}

TEST_F (CheckBoxButtonTest, ARadioClickAlsoClearsAPlainCheckBoxOfTheSameParentButNotOfAnother)
{
    SHOW_WINDOW_OR_SKIP();
    auto* radio = add ("Master", 1);
    auto* plain = add ("Keep markers", 0);
    plain->setState (1);

    // otherParent lives on the stack, so it is removed from host before the test ends.
    juce::Component otherParent;
    CheckBoxButton elsewhere ("Elsewhere");
    elsewhere.setState (1);
    otherParent.addAndMakeVisible (elsewhere);
    host.addAndMakeVisible (otherParent);
    otherParent.setBounds (300, 20, 200, 40);
    elsewhere.setBounds (0, 0, 150, 24);

    click (*radio);
    EXPECT_EQ (radio->getState(), 2);
    EXPECT_EQ (plain->getState(), 0);
    EXPECT_EQ (elsewhere.getState(), 1);
    host.removeChildComponent (&otherParent);
}
