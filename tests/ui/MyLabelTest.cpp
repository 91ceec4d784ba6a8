/*
 * Checks MyLabel and StatusLabel. MyLabel is drawn into snapshots, and the pixels close to a given
 * colour are counted. Rich text is drawn in its markup colours, while the same characters set as
 * plain text are drawn as literal white text. A disabled label tops out at half opacity.
 * StatusLabel keeps its status as rich text together with a tooltip, and clearing the status
 * empties both.
 */
#include "ui/MyLabel.h"
#include "ui/StatusLabel.h"
#include <gtest/gtest.h>

namespace
{
/** Pixels of the label drawn in (roughly) the given colour. */
int countPixels (juce::Component& label, juce::Colour colour)
{
    // A pixel counts when its alpha is above 200 and each channel is within 11 of the target, so
    // faint antialiased edges do not count.
    auto image = label.createComponentSnapshot (label.getLocalBounds());
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (p.getAlpha() > 200 && std::abs (p.getRed() - colour.getRed()) < 12
                && std::abs (p.getGreen() - colour.getGreen()) < 12
                && std::abs (p.getBlue() - colour.getBlue()) < 12)
                ++count;
        }
    return count;
}

const juce::Colour markupOrange { 0xffffa500 };
const juce::Colour white { 0xffffffff };
} // namespace

TEST (MyLabelTest, ARichTextIsDrawnInItsMarkupColoursAPlainOneLiterallyInWhite)
{
    MyLabel label;
    label.setFont (juce::Font (28.0f));
    label.setBounds (0, 0, 400, 40);

    label.setRichText ("{#CR}MMMM{#CD}");
    // More than 40 orange pixels means the word was drawn in the markup colour rather than just
    // touched at edges.
    EXPECT_GT (countPixels (label, markupOrange), 40);
    EXPECT_EQ (countPixels (label, white), 0);

    // The same characters as plain text: the tag shows as text, all of it white.
    label.setText ("{#CR}MMMM{#CD}");
    EXPECT_EQ (countPixels (label, markupOrange), 0);
    EXPECT_GT (countPixels (label, white), 40);
}

TEST (MyLabelTest, ADisabledLabelDrawsAtHalfOpacity)
{
    MyLabel label ("MMMM");
    label.setFont (juce::Font (28.0f));
    label.setBounds (0, 0, 200, 40);
    label.setEnabled (false);
    // No opaque white at all: every pixel fails the alpha > 200 test.
    EXPECT_EQ (countPixels (label, white), 0);
    auto image = label.createComponentSnapshot (label.getLocalBounds());
    int strongest = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            strongest = juce::jmax (strongest, (int) image.getPixelAt (x, y).getAlpha());
    // The strongest alpha near 128, half of 255 give or take 3, shows the whole label is drawn at
    // half opacity.
    EXPECT_NEAR (strongest, 128, 3);
}

TEST (StatusLabelTest, CarriesItsStatusAsRichTextAndItsTooltip)
{
    StatusLabel status;
    status.setStatus ("{#CG}Ready", "All songs were scanned");
    EXPECT_TRUE (status.isRichText());
    EXPECT_EQ (status.getText(), "{#CG}Ready");
    EXPECT_EQ (status.getTooltip(), "All songs were scanned");
    status.clearStatus();
    EXPECT_EQ (status.getText(), "");
    EXPECT_EQ (status.getTooltip(), "");
}
