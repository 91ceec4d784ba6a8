/*
 * Checks GreyedReason. setEnabled greys a button and shows the reason as its tooltip, then gives
 * back the owner's tooltip when the button is enabled again. makeGreyedMenuItem builds a disabled
 * menu item whose custom component shows the reason as its tooltip.
 */
#include "ui/GreyedReason.h"
#include <gtest/gtest.h>

TEST (GreyedReasonTest, ADisabledButtonSaysWhyAndGetsItsOwnTooltipBack)
{
    juce::TextButton button ("Export");
    button.setTooltip ("Copies the songs.");

    GreyedReason::setEnabled (button, false, "Tick the songs first.");
    EXPECT_FALSE (button.isEnabled());
    EXPECT_EQ (button.getTooltip(), "Tick the songs first.");

    // A second disabling call replaces the shown reason.
    GreyedReason::setEnabled (button, false, "An export is running.");
    EXPECT_EQ (button.getTooltip(), "An export is running.") << "the latest reason";

    // The reason is ignored when enabling; the saved own tooltip returns.
    GreyedReason::setEnabled (button, true, "An export is running.");
    EXPECT_TRUE (button.isEnabled());
    EXPECT_EQ (button.getTooltip(), "Copies the songs.");

    // Its owner changes its tooltip while it is greyed: that is the one it gets back.
    GreyedReason::setEnabled (button, false, "Tick the songs first.");
    // Set while greyed, this tooltip is the one the next disabling call saves to restore, while
    // the reason is shown again.
    button.setTooltip ("Copies the ticked songs.");
    GreyedReason::setEnabled (button, false, "Tick the songs first.");
    EXPECT_EQ (button.getTooltip(), "Tick the songs first.");
    GreyedReason::setEnabled (button, true, {});
    EXPECT_EQ (button.getTooltip(), "Copies the ticked songs.");

    // Greyed without a reason: its own tooltip stays.
    GreyedReason::setEnabled (button, false, {});
    EXPECT_FALSE (button.isEnabled());
    EXPECT_EQ (button.getTooltip(), "Copies the ticked songs.");
}

TEST (GreyedReasonTest, AGreyedMenuEntryKeepsItsTextAndIdAndSaysWhy)
{
    juce::PopupMenu menu;
    menu.addItem (GreyedReason::makeGreyedMenuItem ("Mixer", 7, "Comes with the mixer."));
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    const auto& item = it.getItem();
    EXPECT_EQ (item.text, "Mixer");
    EXPECT_EQ (item.itemID, 7);
    EXPECT_FALSE (item.isEnabled);
    auto* shown = item.customComponent.get();
    ASSERT_NE (shown, nullptr);
    // The component id is "greyedEntry:" followed by the item text.
    EXPECT_EQ (shown->getComponentID(), "greyedEntry:Mixer");
    auto* tips = dynamic_cast<juce::TooltipClient*> (shown);
    ASSERT_NE (tips, nullptr);
    EXPECT_EQ (tips->getTooltip(), "Comes with the mixer.");
    int width = 0, height = 0;
    // A positive ideal size makes the menu give the entry room.
    shown->getIdealSize (width, height);
    EXPECT_GT (width, 0);
    EXPECT_GT (height, 0);
}
