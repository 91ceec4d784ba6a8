/*
 * Checks the layout of a group box. Its content area is its bounds minus a 24-high title band at
 * the top, a 16-wide strip at the right and the margins on every side. The band and the strip are
 * painted in the theme's colours.
 */
#include "ui/AreaGroupComponent.h"
#include "ui/MyLookAndFeel.h"
#include <gtest/gtest.h>

TEST (AreaGroupComponentTest, ContentLiesBelowTheTitleLeftOfTheStripInsideTheMargins)
{
    AreaGroupComponent group ("Audio device");
    group.setBounds (0, 0, 300, 200);
    group.setMargins (4); // as the settings panel sets them
    // Title band 24 high, strip 16 wide, 4 all round.
    EXPECT_EQ (group.getContentArea(), juce::Rectangle<int> (4, 28, 300 - 16 - 8, 200 - 24 - 8));
    // A negative margin acts as no margin: the area is (0, 24) with size 300 - 16 = 284 by 200 -
    // 24 = 176.
    group.setMargins (-3);
    EXPECT_EQ (group.getContentArea(), juce::Rectangle<int> (0, 24, 284, 176));
}

TEST (AreaGroupComponentTest, PaintsTheTitleBandAndTheRightStripInTheThemeColours)
{
    AreaGroupComponent group ("Audio device");
    group.setBounds (0, 0, 300, 200);
    auto image = group.createComponentSnapshot (group.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (290, 5), MyLookAndFeel::colourMidGrey); // band, right of the title
    // x = 292 lies inside the 16-wide strip, which spans 284 to 299.
    EXPECT_EQ (image.getPixelAt (292, 100), MyLookAndFeel::colourAccent);
    EXPECT_NE (image.getPixelAt (150, 100), MyLookAndFeel::colourAccent);
}
