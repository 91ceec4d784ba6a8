/*
 * Covers MyLookAndFeel in several parts. appendMarkup turns "{#..}" tags into attributed runs, and
 * runsOf merges neighbours that look alike so the runs compare against a table. Other tests cover
 * named colours, the colour ids the constructor sets, the embedded typefaces, and how default
 * fonts resolve while the look and feel is installed. LookAndFeelRenderTest paints labels,
 * toggles, tooltips, markup and tree triangles into images and searches their pixels. Contrast
 * checks use contrastRatio so every theme colour pair and every tree triangle reaches 4.5:1.
 */
#include "ui/MyLookAndFeel.h"
#include "ui/Contrast.h"
#include <gtest/gtest.h>
#include <set>

namespace
{
const juce::Colour orange { 0xffffa500 };
const juce::Colour green { 0xff90ee90 };
const juce::Colour white { 0xffffffff };
const juce::Colour blue { 0xff2040ff };

struct Run
{
    const char* text;
    juce::Colour colour;
    bool italic;
    float heightDelta; // against the base font
};

struct MarkupCase
{
    const char* name;
    const char* markup;
    juce::Colour given;
    std::vector<Run> runs;
};

void PrintTo (const MarkupCase& c, std::ostream* os) { *os << c.name; }

// Read from the rows: {#CR} gives orange, {#CG} green, {#CD} the given colour (white when none is
// given), {#F2} italic 2 smaller, {#FI} italic, {#F1} and {#FD} the base font. Incomplete trailing
// tags and unknown tags vanish, "{a}" stays, and a later tag replaces an earlier one.
const MarkupCase markupCases[] = {
    { "OrangeErrorThenDefault",
      "{#CR}Error{#CD} done",
      {},
      { { "Error", orange, false, 0 }, { " done", white, false, 0 } } },
    { "GivenColourIsTheDefault",
      "a{#CG}b{#CD}c",
      blue,
      { { "a", blue, false, 0 }, { "b", green, false, 0 }, { "c", blue, false, 0 } } },
    { "IncompleteTagAtEndDropped", "Copying{#C", {}, { { "Copying", white, false, 0 } } },
    { "ShortTailAfterHashDropped", "x{#", {}, { { "x", white, false, 0 } } },
    { "UnknownTagRemoved", "a{#XX}b", {}, { { "ab", white, false, 0 } } },
    { "PlainText", "no tags here", {}, { { "no tags here", white, false, 0 } } },
    { "OnlyTags", "{#CR}{#F2}", {}, {} },
    { "SmallItalicWarning",
      "Tracks: {#F2}{#CR}(Warning)",
      {},
      { { "Tracks: ", white, false, 0 }, { "(Warning)", orange, true, -2 } } },
    { "FontsSwitchBack",
      "{#FI}name{#FD} rest",
      {},
      { { "name", white, true, 0 }, { " rest", white, false, 0 } } },
    { "F1IsTheBaseFont",
      "{#F2}a{#F1}b",
      {},
      { { "a", white, true, -2 }, { "b", white, false, 0 } } },
    { "TagsDoNotNest", "{#CR}{#CG}x", {}, { { "x", green, false, 0 } } },
    { "BraceWithoutHashKept", "{a}", {}, { { "{a}", white, false, 0 } } },
};

/** Splits an attributed string into its runs, merging neighbours that look the same. */
std::vector<Run>
runsOf (const juce::AttributedString& text, const juce::Font& base, std::vector<std::string>& store)
{
    // Each attribute's text is cut from its range; when colour, italic and height delta all equal
    // the previous run, the text is appended to that run's string instead of starting a new run.
    std::vector<Run> runs;
    for (int i = 0; i < text.getNumAttributes(); ++i)
    {
        auto& a = text.getAttribute (i);
        auto part = text.getText().substring (a.range.getStart(), a.range.getEnd()).toStdString();
        // Text stays null until the loop ends; with a 16 pixel base, {#F2} gives 14 - 16 = -2.
        Run run { nullptr, a.colour, a.font.isItalic(), a.font.getHeight() - base.getHeight() };
        if (! runs.empty() && runs.back().colour == run.colour && runs.back().italic == run.italic
            && runs.back().heightDelta == run.heightDelta)
        {
            store.back() += part;
            continue;
        }
        store.push_back (part);
        runs.push_back (run);
    }
    // Pointers are taken only after every push, so growth of store cannot leave them dangling; the
    // caller must keep store alive while it uses runs.
    for (size_t i = 0; i < runs.size(); ++i)
        runs[i].text = store[i].c_str();
    return runs;
}
} // namespace

class MarkupTest : public ::testing::TestWithParam<MarkupCase>
{};

TEST_P (MarkupTest, ParsesIntoRuns)
{
    const auto& c = GetParam();
    const auto base = MyLookAndFeel::getEmbeddedFont (0, 16.0f);
    juce::AttributedString text;
    MyLookAndFeel::appendMarkup (text, c.markup, base, c.given);

    std::vector<std::string> store;
    store.reserve (16);
    auto runs = runsOf (text, base, store);
    // The sizes are asserted first so the loop never indexes past c.runs; on failure the parsed
    // text is printed.
    ASSERT_EQ (runs.size(), c.runs.size()) << text.getText();
    for (size_t i = 0; i < runs.size(); ++i)
    {
        EXPECT_STREQ (runs[i].text, c.runs[i].text) << "run " << i;
        EXPECT_EQ (runs[i].colour, c.runs[i].colour) << "run " << i;
        EXPECT_EQ (runs[i].italic, c.runs[i].italic) << "run " << i;
        EXPECT_FLOAT_EQ (runs[i].heightDelta, c.runs[i].heightDelta) << "run " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Table,
                          MarkupTest,
                          ::testing::ValuesIn (markupCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (MarkupLinesTest, JoinsWithLineFeedsButNotAfterTheLast)
{
    juce::AttributedString text;
    // Tags are stripped per line and the lines are joined with "\n", with none after the last; an
    // empty list adds nothing.
    MyLookAndFeel::appendMarkupLines (text, { "one", "{#CR}two", "three" }, juce::Font (14.0f), {});
    EXPECT_EQ (text.getText(), "one\ntwo\nthree");

    juce::AttributedString empty;
    MyLookAndFeel::appendMarkupLines (empty, {}, juce::Font (14.0f), {});
    EXPECT_TRUE (empty.getText().isEmpty());
}

//==============================================================================
TEST (MyLookAndFeelTest, NamedColours)
{
    EXPECT_EQ (MyLookAndFeel::getNamedColour ("colMeterGreen"), juce::Colour (0xff40de5b));
    EXPECT_EQ (MyLookAndFeel::getNamedColour ("colMeterOrange"), juce::Colour (0xffff9c25));
    EXPECT_EQ (MyLookAndFeel::getNamedColour ("colMeterRed"), juce::Colour (0xffff0000));
    EXPECT_EQ (MyLookAndFeel::getNamedColour ("colGreyLabel"), juce::Colour (0xff989898));
    EXPECT_EQ (MyLookAndFeel::getNamedColour ("colOrange"), juce::Colour (0xfff56a00));
    // Both colTransparent and an unknown name give ARGB 0, so the value alone cannot tell them
    // apart.
    EXPECT_EQ (MyLookAndFeel::getNamedColour ("colTransparent").getARGB(), 0u);
    auto halo = MyLookAndFeel::getNamedColour ("colCursorHalo");
    // The halo is white at about 30% alpha.
    EXPECT_EQ (halo.withAlpha (1.0f), juce::Colours::white);
    EXPECT_NEAR (halo.getFloatAlpha(), 0.3f, 0.01f);
    EXPECT_EQ (MyLookAndFeel::getNamedColour ("colNoSuchColour").getARGB(), 0u);
}

struct ColourIdCase
{
    int id;
    juce::uint32 argb;
};

class ToolkitColourTest : public ::testing::TestWithParam<ColourIdCase>
{};

TEST_P (ToolkitColourTest, IsSetByTheConstructor)
{
    // A fresh instance per case, so each colour comes from the constructor alone; the id is
    // printed in hex on failure.
    MyLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.findColour (GetParam().id).getARGB(), GetParam().argb)
        << std::hex << GetParam().id;
}

const ColourIdCase colourIdCases[] = {
    { 0x1000400, 0xff000000 }, { 0x1000401, 0xff808080 }, { 0x1000281, 0xffffffff },
    { 0x1000283, 0xff555555 }, { 0x1000284, 0xffffffff }, { 0x1000285, 0xffd3d3d3 },
    { 0x1000204, 0xffffffff }, { 0x1000202, 0xffffffff }, { 0x1000205, 0x00000000 },
    { 0x1000206, 0xffd3d3d3 }, { 0x1000207, 0x00000000 }, { 0x1000103, 0xffffffff },
    { 0x1000102, 0xffffffff }, { 0x1006501, 0xffffffff }, { 0x1002800, 0xff303030 },
    { 0x1002810, 0x00000000 }, { 0x1002820, 0xff000000 }, { 0x1005400, 0x00000000 },
    { 0x1000500, 0x00000000 }, { 0x1000501, 0xffd3d3d3 }, { 0x1000502, 0xfff0196b },
    { 0x1000503, 0xff606060 }, { 0x1000540, 0xff606060 }, { 0x1000541, 0xffffffff },
};

// The names are "Id" plus the hex id, so 0x1000400 becomes "Id1000400", which keeps them unique
// and valid as identifiers.
INSTANTIATE_TEST_SUITE_P (
    Table, ToolkitColourTest, ::testing::ValuesIn (colourIdCases), [] (const auto& testInfo) {
        return "Id" + juce::String::toHexString (testInfo.param.id).toStdString();
    });

TEST (MyLookAndFeelTest, EmbeddedFontsAreFourFacesOfOneFamilyAndADisplayFace)
{
    juce::StringArray styles;
    for (int i = 0; i < 4; ++i)
    {
        // Faces 0 to 3 share one family name with four distinct styles and return the same pointer
        // on every call; out-of-range indexes such as 7 and -1 fall back to face 0.
        auto face = MyLookAndFeel::getEmbeddedTypeface (i);
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getName(), MyLookAndFeel::getEmbeddedTypeface (0)->getName());
        styles.addIfNotAlreadyThere (face->getStyle());
        EXPECT_EQ (MyLookAndFeel::getEmbeddedTypeface (i), face) << "built once and kept";
    }
    EXPECT_EQ (styles.size(), 4);
    EXPECT_TRUE (MyLookAndFeel::getEmbeddedTypeface (3)->getStyle().containsIgnoreCase ("italic"));
    EXPECT_EQ (MyLookAndFeel::getEmbeddedTypeface (7), MyLookAndFeel::getEmbeddedTypeface (0));
    EXPECT_EQ (MyLookAndFeel::getEmbeddedTypeface (-1), MyLookAndFeel::getEmbeddedTypeface (0));
    EXPECT_FLOAT_EQ (MyLookAndFeel::getEmbeddedFont (2, 21.0f).getHeight(), 21.0f);

    auto display = MyLookAndFeel::getDisplayFont (18.0f);
    // The display font is another family, and measuring a string shows it loaded.
    EXPECT_NE (display.getTypefaceName(), MyLookAndFeel::getEmbeddedTypeface (0)->getName());
    EXPECT_GT (display.getStringWidthFloat ("V2.0.034"), 0.0f);
}

TEST (MyLookAndFeelTest, DefaultFontsResolveToTheEmbeddedFacesWhileInstalled)
{
    {
        MyLookAndFeel lookAndFeel;
        EXPECT_EQ (MyLookAndFeel::getInstance(), &lookAndFeel);
        EXPECT_FLOAT_EQ (MyLookAndFeel::getLargeFont().getHeight(), 15.0f);
        EXPECT_FLOAT_EQ (MyLookAndFeel::getSmallFont().getHeight(), 12.0f);
        EXPECT_FLOAT_EQ (MyLookAndFeel::getListFont().getHeight(), 12.0f);

        // The typeface cache is cleared after installing, so plain fonts resolve again through the
        // look and feel: plain maps to face 0, bold to 1, bold italic to 2, italicised face 0 to
        // 3. The default is reset and the cache cleared afterwards, so later tests get no embedded
        // faces.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        juce::Typeface::clearTypefaceCache();
        EXPECT_EQ (juce::Font (15.0f).getTypefacePtr(), MyLookAndFeel::getEmbeddedTypeface (0));
        EXPECT_EQ (juce::Font (15.0f, juce::Font::bold).getTypefacePtr(),
                   MyLookAndFeel::getEmbeddedTypeface (1));
        EXPECT_EQ (juce::Font (15.0f, juce::Font::bold | juce::Font::italic).getTypefacePtr(),
                   MyLookAndFeel::getEmbeddedTypeface (2));
        EXPECT_EQ (MyLookAndFeel::getEmbeddedFont (0).italicised().getTypefacePtr(),
                   MyLookAndFeel::getEmbeddedTypeface (3));
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
    // Once the instance is destroyed, getInstance is null, yet the static font getters still
    // answer.
    EXPECT_EQ (MyLookAndFeel::getInstance(), nullptr);
    EXPECT_FLOAT_EQ (MyLookAndFeel::getLargeFont().getHeight(), 15.0f)
        << "tolerates a missing look and feel";
}

//==============================================================================
/** Paints components with the look and feel into images and reads pixels back. */
class LookAndFeelRenderTest : public ::testing::Test
{
protected:
    // Returns at the first pixel whose summed channel difference is below tolerance. Alpha is
    // ignored. Green (144, 238, 144) lies 526 from black, so even a tolerance of 300 never matches
    // the black background; white at 300 matches only pixels whose channels sum above 465.
    static bool hasColourNear (const juce::Image& image,
                               juce::Rectangle<int> area,
                               juce::Colour wanted,
                               int tolerance = 40)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                auto p = image.getPixelAt (x, y);
                if (std::abs (p.getRed() - wanted.getRed())
                        + std::abs (p.getGreen() - wanted.getGreen())
                        + std::abs (p.getBlue() - wanted.getBlue())
                    < tolerance)
                    return true;
            }
        return false;
    }

    // The label gets a black background and face 1 at 24 pixels, so pixel colours come only from
    // the text.
    juce::Image paintLabel (const juce::String& text, juce::Justification justification)
    {
        juce::Label label;
        label.setLookAndFeel (&lookAndFeel);
        label.setColour (juce::Label::backgroundColourId, juce::Colours::black);
        label.setFont (MyLookAndFeel::getEmbeddedFont (1, 24.0f));
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (justification);
        label.setBounds (0, 0, 400, 40);
        auto image = label.createComponentSnapshot (label.getLocalBounds());
        label.setLookAndFeel (nullptr);
        return image;
    }

    MyLookAndFeel lookAndFeel;
};

TEST_F (LookAndFeelRenderTest, CentredLeftLabelDrawsMarkupColours)
{
    auto image = paintLabel ("{#CR}Error{#CD} done", juce::Justification::centredLeft);
    // "Error" is at the left in orange; " done" follows in the label's white.
    EXPECT_TRUE (hasColourNear (image, { 0, 0, 44, 40 }, orange));
    EXPECT_FALSE (hasColourNear (image, { 0, 0, 44, 40 }, white, 30));
    EXPECT_TRUE (hasColourNear (image, { 56, 0, 60, 40 }, white, 30));
    EXPECT_FALSE (hasColourNear (image, { 56, 0, 60, 40 }, orange));
    EXPECT_FALSE (hasColourNear (image, { 200, 0, 200, 40 }, white, 300))
        << "nothing past the text";
}

TEST_F (LookAndFeelRenderTest, OtherJustificationShowsTagsLiterally)
{
    // Markup is parsed only when justified centred-left; otherwise the tag is drawn as characters.
    auto image = paintLabel ("{#CR}Error", juce::Justification::centredRight);
    EXPECT_FALSE (hasColourNear (image, image.getBounds(), orange));
    // The literal tag makes the text wider than the parsed word would be.
    auto plainWidth = MyLookAndFeel::getEmbeddedFont (1, 24.0f).getStringWidth ("Error");
    // White ink left of where the word alone would start (10 pixels of slack) shows the wider
    // literal text.
    EXPECT_TRUE (hasColourNear (image, { 0, 0, 400 - plainWidth - 10, 40 }, white, 30));
}

TEST_F (LookAndFeelRenderTest, DrawMarkupTextCutsAtTheAreaWithEllipsis)
{
    juce::Image image (juce::Image::RGB, 300, 40, true);
    juce::Graphics g (image);
    juce::AttributedString text;
    MyLookAndFeel::appendMarkup (text,
                                 "{#CG}" + juce::String::repeatedString ("wide words ", 20),
                                 MyLookAndFeel::getEmbeddedFont (0, 20.0f),
                                 {});
    // The area spans x 10 to 210, so anything from column 211 onward would be an overflow.
    MyLookAndFeel::drawMarkupText (g, text, { 10.0f, 0.0f, 200.0f, 40.0f });

    EXPECT_TRUE (hasColourNear (image, { 10, 0, 40, 40 }, green));
    EXPECT_FALSE (hasColourNear (image, { 211, 0, 89, 40 }, green, 300))
        << "nothing drawn right of the area";
    // The cut line ends in dots: the last drawn pixels sit low, on the baseline.
    int lastX = 0, lastTop = 40;
    // For each column the topmost green pixel is found; lastX ends as the rightmost column with
    // any ink.
    for (int x = 0; x < 211; ++x)
        for (int y = 0; y < 40; ++y)
            if (image.getPixelAt (x, y).getGreen() > 100)
            {
                lastX = x;
                lastTop = juce::jmin (lastTop, y);
                break;
            }
    // Ink beyond 180 shows the cut line fills the area up to near its right edge.
    EXPECT_GT (lastX, 180);
    int dotTop = 40;
    for (int y = 0; y < 40; ++y)
        if (image.getPixelAt (lastX, y).getGreen() > 100)
        {
            dotTop = y;
            break;
        }
    // In a 40 pixel image, ink starting below row 22 sits low, as a dot does.
    EXPECT_GT (dotTop, 22) << "the last glyph is a dot near the baseline";
}

TEST_F (LookAndFeelRenderTest, TickBoxShowsRadioSquareOnlyForRadioButtons)
{
    // Only the "RADIO" property differs between the two renders; both toggles are on.
    auto paintToggle = [this] (bool radio) {
        juce::ToggleButton toggle ("x");
        toggle.setLookAndFeel (&lookAndFeel);
        toggle.getProperties().set ("RADIO", radio);
        toggle.setToggleState (true, juce::dontSendNotification);
        toggle.setBounds (0, 0, 60, 24);
        auto image = toggle.createComponentSnapshot (toggle.getLocalBounds());
        toggle.setLookAndFeel (nullptr);
        return image;
    };
    auto accent = MyLookAndFeel::colourAccent;
    EXPECT_TRUE (hasColourNear (paintToggle (true), { 0, 0, 24, 24 }, accent));
    EXPECT_FALSE (hasColourNear (paintToggle (false), { 0, 0, 24, 24 }, accent));
}

//==============================================================================
// A tooltip shows all of its text: drawn in a canvas far taller than the tooltip, nothing of the
// text lies below the height the tooltip was given. Long verdict texts lost their last line.
class TooltipFitTest : public LookAndFeelRenderTest,
                       public ::testing::WithParamInterface<const char*>
{};

TEST_P (TooltipFitTest, TheMeasuredHeightHoldsEveryLineDrawn)
{
    const juce::String text (GetParam());
    // A 4000 pixel area leaves the tooltip unconstrained, so its natural measured size is tested.
    const auto bounds = lookAndFeel.getTooltipBounds (text, {}, { 0, 0, 4000, 4000 });
    const int w = bounds.getWidth(), h = bounds.getHeight();
    ASSERT_GT (h, 20);

    // A canvas three times the tooltip's height keeps text that overflows visible to the scan.
    juce::Image tall (juce::Image::RGB, w, h * 3, true);
    {
        juce::Graphics g (tall);
        lookAndFeel.drawTooltip (g, text, w, h * 3);
    }
    // The tooltip fill is the background brightened by 0.25; ink is any pixel more than 60 away
    // from it in summed channels.
    const auto fill = MyLookAndFeel::colourBackground.brighter (0.25f);
    auto isInk = [&] (int x, int y) {
        auto p = tall.getPixelAt (x, y);
        return std::abs (p.getRed() - fill.getRed()) + std::abs (p.getGreen() - fill.getGreen())
                   + std::abs (p.getBlue() - fill.getBlue())
               > 60;
    };
    int lowestInk = -1;
    // The outer rows and columns are skipped so the tooltip's border is not mistaken for text.
    for (int y = 3; y < h * 3 - 4; ++y)
        for (int x = 4; x < w - 4; ++x)
            if (isInk (x, y))
                lowestInk = y;
    EXPECT_GT (lowestInk, 3) << "the text is drawn";
    EXPECT_LT (lowestInk, h) << "text drawn below the tooltip's height is cut off on screen";
}

INSTANTIATE_TEST_SUITE_P (
    LongTexts,
    TooltipFitTest,
    ::testing::Values (
        "{#CR}Error{#CD}: the song on the disk is newer than the one in the library, or it was "
        "changed on the device. To replace it anyway, choose \"Force Overwrite\" and export again.",
        "Quick Export: only the files that changed are written again. The other files of the song "
        "stay on the disk as they are; the set file is written last.",
        "Sync Error: this song needs 2 units, and the target holds 1. Connect the other units' "
        "disks or choose a target of a single unit; songs of more tracks than one unit plays "
        "are spread over several units, in order."));

//==============================================================================
// Every text and icon colour of the theme stands out from its background by 4.5:1 at least.
class ColourPairTest : public ::testing::TestWithParam<int>
{};

TEST_P (ColourPairTest, ReachesTheContrastTextNeeds)
{
    // Every pair id from 0 to numColourPairs - 1; an opaque background makes the ratio independent
    // of whatever lies behind it.
    const auto& pair = MyLookAndFeel::getColourPair ((MyLookAndFeel::ColourPairId) GetParam());
    EXPECT_TRUE (pair.background.isOpaque()) << pair.name;
    EXPECT_GE (contrastRatio (pair.foreground, pair.background), 4.5)
        << pair.name << ": " << pair.foreground.toString() << " on " << pair.background.toString();
}

INSTANTIATE_TEST_SUITE_P (
    Table,
    ColourPairTest,
    ::testing::Range (0, (int) MyLookAndFeel::numColourPairs),
    [] (const auto& testInfo) {
        // The pair names become test names, which gtest requires to be unique; the test below
        // checks that.
        return std::string (
            MyLookAndFeel::getColourPair ((MyLookAndFeel::ColourPairId) testInfo.param).name);
    });

TEST (MyLookAndFeelTest, ColourPairNamesAreUnique)
{
    std::set<std::string> names;
    for (int i = 0; i < MyLookAndFeel::numColourPairs; ++i)
        EXPECT_TRUE (
            names.insert (MyLookAndFeel::getColourPair ((MyLookAndFeel::ColourPairId) i).name)
                .second);
}

// Regression: the open/close triangles of the explorers were drawn white on their white trees.
TEST_F (LookAndFeelRenderTest, TreeTrianglesStandOutFromTheTree)
{
    // Two backgrounds times open and closed gives four renders.
    for (auto background : { MyLookAndFeel::colourLightTree, MyLookAndFeel::colourBackground })
        for (auto open : { false, true })
        {
            juce::Image image (juce::Image::RGB, 20, 20, true);
            {
                juce::Graphics g (image);
                g.fillAll (background);
                lookAndFeel.drawTreeviewPlusMinusBox (
                    g, { 0.0f, 0.0f, 20.0f, 20.0f }, background, open, false);
            }
            // The pixel of the triangle that differs most from the background.
            double best = 1.0;
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x)
                    best = juce::jmax (best, contrastRatio (image.getPixelAt (x, y), background));
            EXPECT_GE (best, 4.5) << background.toString() << (open ? " open" : " closed");
        }
}
