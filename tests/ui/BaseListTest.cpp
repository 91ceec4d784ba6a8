/*
 * Tests BaseList with four check-box items shown in a window. A click on an item's text selects
 * it, while a click on its box only toggles the check. Arrow keys move the selection and stop at
 * the ends. Clearing the items resets the selection to -1. A drag starts only when the listener
 * supplies a description. The Recorder records selection and check changes and also supplies the
 * drag descriptions.
 */
#include "ui/BaseList.h"
#include "WidgetWindow.h"
#include "ui/BaseListItem_WithCheckBoxButton.h"

namespace
{
struct Recorder final : public BaseList::Listener
{
    void listSelectionChanged (BaseList&, int index) override { selections.push_back (index); }
    void listItemCheckChanged (BaseList&, int index, bool checked) override
    {
        checks.push_back ({ index, checked });
    }
    juce::var getListDragDescription (BaseList&, int index) override
    {
        // An empty dragText gives a void var, which means no drag. Otherwise the text is joined
        // with the index, so item 1 gives "SONG1".
        return dragText.isEmpty() ? juce::var() : juce::var (dragText + juce::String (index));
    }

    std::vector<int> selections;
    std::vector<std::pair<int, bool>> checks;
    juce::String dragText;
};

/** Accepts any drag and keeps what was dropped. */
struct DropTarget final : public juce::Component, public juce::DragAndDropTarget
{
    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    void itemDropped (const SourceDetails& details) override
    {
        dropped = details.description.toString();
    }
    juce::String dropped;
};
} // namespace

class BaseListTest : public WidgetWindow
{
protected:
    void SetUp() override
    {
        WidgetWindow::SetUp();
        // Four items, at indices 0 to 3.
        for (auto name : { "Intro", "Verse", "Chorus", "Outro" })
            list.addItem (new BaseListItem_WithCheckBoxButton (name));
        list.addListener (&recorder);
        host.addAndMakeVisible (list);
        // 24 * 6 = 144 gives room for six 24-high rows, so the space below the fourth item is
        // empty list area.
        list.setBounds (10, 10, 300, 24 * 6);
    }

    void TearDown() override
    {
        list.removeListener (&recorder);
        WidgetWindow::TearDown();
    }

    BaseListItem_WithCheckBoxButton& item (int i)
    {
        // Every item added in SetUp has this type, so the cast gives access to its check box.
        return *dynamic_cast<BaseListItem_WithCheckBoxButton*> (list.getItem (i));
    }

    /** A point on the item's text, right of its check box. */
    static juce::Point<int> onText() { return { 150, 12 }; }

    BaseList list;
    Recorder recorder;
};

TEST_F (BaseListTest, AClickOnTheTextSelectsAndAClickOnTheBoxOnlyChecks)
{
    SHOW_WINDOW_OR_SKIP();
    click (item (1), onText());
    EXPECT_EQ (list.getSelectedIndex(), 1);
    EXPECT_EQ (recorder.selections, (std::vector<int> { 1 }));

    click (item (2).getCheckBox());
    EXPECT_TRUE (item (2).isChecked());
    EXPECT_EQ (list.getSelectedIndex(), 1) << "the box does not move the selection";
    ASSERT_EQ (recorder.checks.size(), 1u);
    EXPECT_EQ (recorder.checks[0], (std::pair<int, bool> { 2, true }));

    click (item (2).getCheckBox());
    EXPECT_FALSE (item (2).isChecked());
    EXPECT_EQ (recorder.checks.back(), (std::pair<int, bool> { 2, false }));

    // Below the last item: nothing is selected.
    click (list, { 150, 24 * 5 + 10 });
    EXPECT_EQ (list.getSelectedIndex(), -1);
}

TEST_F (BaseListTest, ArrowKeysMoveTheSelectionAndStopAtTheEnds)
{
    SHOW_WINDOW_OR_SKIP();
    click (item (2), onText());
    // The click on the text must give the list keyboard focus, or the key presses below would not
    // reach it.
    ASSERT_TRUE (list.hasKeyboardFocus (false));
    pressKey (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (list.getSelectedIndex(), 3);
    pressKey (juce::KeyPress (juce::KeyPress::downKey));
    // At the last item a further Down keeps index 3 and reports nothing. The same goes for the two
    // extra Up presses at index 0, which is why each index appears once in the expected list.
    EXPECT_EQ (list.getSelectedIndex(), 3);
    for (int i = 0; i < 5; ++i)
        pressKey (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (list.getSelectedIndex(), 0);
    EXPECT_EQ (recorder.selections, (std::vector<int> { 2, 3, 2, 1, 0 }));
}

TEST_F (BaseListTest, ClearingTheItemsClearsTheSelection)
{
    list.setSelectedIndex (3);
    list.clearItems();
    EXPECT_EQ (list.getNumItems(), 0);
    EXPECT_EQ (list.getSelectedIndex(), -1);
    // Clearing the items reports the selection falling to -1.
    EXPECT_EQ (recorder.selections, (std::vector<int> { 3, -1 }));
    list.setSelectedIndex (0); // out of range now: ignored
    EXPECT_EQ (list.getSelectedIndex(), -1);
}

TEST_F (BaseListTest, DraggingTheSelectedItemCarriesItsDescriptionOnlyWhenItHasOne)
{
    SHOW_WINDOW_OR_SKIP();
    DropTarget target;
    host.addAndMakeVisible (target);
    target.setBounds (400, 10, 200, 200);

    drag (item (1), onText(), target, { 100, 100 });
    EXPECT_TRUE (target.dropped.isEmpty()) << "no description: no drag";
    // Checks that no drag started at all, not just that nothing was dropped.
    EXPECT_FALSE (host.isDragAndDropActive());

    recorder.dragText = "SONG";
    drag (item (1), onText(), target, { 100, 100 });
    EXPECT_EQ (target.dropped, "SONG1");
    host.removeChildComponent (&target);
}
