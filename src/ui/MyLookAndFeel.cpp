/*
 * Holds the program's palette, fonts and custom drawing on top of LookAndFeel_V4. The constructor
 * sets toolkit colour IDs and registers itself as the installed instance that the static font
 * getters read, with fixed fallbacks when none exists. Embedded font files become typefaces on
 * first use, cached in a shutdown-deleted singleton under a lock so job threads can share them.
 * getTypefaceForFont routes the default sans face to them. A small {#..} markup is parsed by
 * appendMarkup into attributed runs, which drawMarkupText, labels and tooltips render.
 */
#include "MyLookAndFeel.h"
#include "AppResources.h"
#include "Contrast.h"

// The static palette. getColourPair derives several of its backgrounds from these, so changing one
// also changes those pairs.
const juce::Colour MyLookAndFeel::colourBackground { 0xff303030 };
const juce::Colour MyLookAndFeel::colourText { 0xffffffff };
const juce::Colour MyLookAndFeel::colourAccent { 0xfff0196b };
const juce::Colour MyLookAndFeel::colourMidGrey { 0xff606060 };
const juce::Colour MyLookAndFeel::colourArea { 0xff3f3f3f };
const juce::Colour MyLookAndFeel::colourPopup { 0xff424242 };
const juce::Colour MyLookAndFeel::colourHeadBand { 0xffc81459 };
const juce::Colour MyLookAndFeel::colourLightTree { 0xffffffff };
const juce::Colour MyLookAndFeel::colourLightTreeSelection { 0xfffbc6da };

namespace
{
// Set by the most recently constructed MyLookAndFeel and cleared only by that instance's
// destructor. Example: construct A, then B, then destroy B: this becomes null although A is alive.
MyLookAndFeel* installedInstance = nullptr;

// Alpha of the white wash on a hovered head tab, shared with the "headTextHovered" pair so the
// pair matches what is drawn.
constexpr float headHoverAlpha = 0.12f;
// How much a ticked button lightens when pressed; under the mouse it lightens half as much.
constexpr float accentFillPressed = 0.1f;

// A colour addressed by name through getNamedColour, stored as a packed ARGB value.
struct NamedColour
{
    const char* name;
    juce::uint32 argb;
};

const NamedColour namedColours[] = {
    { "colMeterGreen", 0xff40de5b },  { "colMeterOrange", 0xffff9c25 },
    { "colMeterRed", 0xffff0000 },    { "colGreyLabel", 0xff989898 },
    { "colCursorHalo", 0x4cffffff },  { "colOrange", 0xfff56a00 },
    { "colTransparent", 0x00000000 },
};

// Pointer and byte count of one embedded font file, as the resource table provides them.
struct EmbeddedFontData
{
    const char* data;
    int size;
};

// Family numbers 1 and 2 are the semibold faces, 3 is the italic one, and any other number, 0
// included, gives the regular face.
EmbeddedFontData getFamilyData (int number)
{
    switch (number)
    {
        case 1:
            return { AppResources::OpenSansSemibold_ttf, AppResources::OpenSansSemibold_ttfSize };
        case 2:
            return { AppResources::OpenSansSemiboldItalic_ttf,
                     AppResources::OpenSansSemiboldItalic_ttfSize };
        case 3:
            return { AppResources::OpenSansItalic_ttf, AppResources::OpenSansItalic_ttfSize };
        default:
            return { AppResources::OpenSansRegular_ttf, AppResources::OpenSansRegular_ttfSize };
    }
}

// Typefaces are shared by every thread that lays out text (reports are composed on job
// threads), so building them on first use is guarded.
juce::CriticalSection typefaceLock;

/** The embedded faces once built. Released with the toolkit's other singletons when it shuts
    down: a plain static would hold them past the font engine, and they would read as leaked. */
class EmbeddedTypefaces final : public juce::DeletedAtShutdown
{
public:
    // Clearing the singleton pointer as it is deleted keeps it from dangling once the toolkit's
    // shutdown removes it.
    ~EmbeddedTypefaces() override { clearSingletonInstance(); }

    // Slots 0 to 3 hold the family by family number and slot 4 the display face; each stays null
    // until first requested.
    juce::Typeface::Ptr faces[5];

    // The false argument lets getInstance create the singleton again if it is asked for after
    // deletion.
    JUCE_DECLARE_SINGLETON (EmbeddedTypefaces, false)
};

JUCE_IMPLEMENT_SINGLETON (EmbeddedTypefaces)

// Called under typefaceLock.
juce::Typeface::Ptr& cachedTypeface (int slot)
{
    // Returns the slot by reference so callers can fill it in place, which is only sound while
    // typefaceLock is held.
    return EmbeddedTypefaces::getInstance()->faces[slot];
}

// Builds the display face from its embedded file on the first call and returns the cached face
// afterwards.
juce::Typeface::Ptr getDisplayTypeface()
{
    const juce::ScopedLock sl (typefaceLock);
    auto& face = cachedTypeface (4);
    if (face == nullptr)
        face = juce::Typeface::createSystemTypefaceFor (
            AppResources::LeagueSpartanBold_otf, (size_t) AppResources::LeagueSpartanBold_otfSize);
    return face;
}

/** Which of the family's four faces serves a style name ("Bold Italic", "Semibold"...). */
int familyNumberForStyle (const juce::String& style)
{
    // Worked: "Bold Italic" gives 2, "Semibold" contains "bold" and gives 1, "Oblique" gives 3,
    // and "Regular" or an empty style gives 0.
    auto bold = style.containsIgnoreCase ("bold");
    auto italic = style.containsIgnoreCase ("italic") || style.containsIgnoreCase ("oblique");
    if (bold)
        return italic ? 2 : 1;
    return italic ? 3 : 0;
}
} // namespace

// The three font members get 12, 15 and 12 points, the same sizes the static getters fall back to
// when no instance is installed.
MyLookAndFeel::MyLookAndFeel()
    : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::ColourScheme (0xff303030,
                                                                0xff404040,
                                                                0xff383838,
                                                                0xff5a5a5a,
                                                                0xffffffff,
                                                                0xff606060,
                                                                0xffffffff,
                                                                0xfff0196b,
                                                                0xffffffff)),
      smallFont (12.0f), largeFont (15.0f), listFont (12.0f)
{
    setToolkitColours();
    // Registering here makes this the instance the static font getters read, replacing any earlier
    // registration.
    installedInstance = this;
}

MyLookAndFeel::~MyLookAndFeel()
{
    // Only the registered instance clears the pointer, so destroying an older, replaced instance
    // leaves the current one in place.
    if (installedInstance == this)
        installedInstance = nullptr;
}

// Null before any instance is constructed and after the registered one is destroyed, so callers
// must check it.
MyLookAndFeel* MyLookAndFeel::getInstance() { return installedInstance; }

// Run from the constructor so the toolkit's own components pick up the palette. The transparent
// entries make those outlines, shadows and backgrounds invisible.
void MyLookAndFeel::setToolkitColours()
{
    // A default-constructed Colour is fully transparent.
    const juce::Colour transparent;
    setColour (juce::ResizableWindow::backgroundColourId, colourBackground);
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff000000));
    setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff808080));
    setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xff555555));
    setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xffffffff));
    setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xffd3d3d3));
    setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffffffff));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xffffffff));
    // White selection needs dark text to stay readable; the accent keeps it in the theme.
    setColour (juce::TextEditor::highlightedTextColourId, colourAccent.darker (0.3f));
    setColour (juce::TextEditor::outlineColourId, transparent);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xffd3d3d3));
    setColour (juce::TextEditor::shadowColourId, transparent);
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
    setColour (juce::ToggleButton::textColourId, juce::Colour (0xffffffff));
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff303030));
    setColour (juce::ListBox::outlineColourId, transparent);
    setColour (juce::ListBox::textColourId, juce::Colour (0xff000000));
    setColour (juce::GroupComponent::outlineColourId, transparent);
    setColour (juce::TreeView::backgroundColourId, transparent);
    setColour (juce::TreeView::linesColourId, juce::Colour (0xffd3d3d3));
    setColour (juce::TreeView::dragAndDropIndicatorColourId, juce::Colour (0xfff0196b));
    // White text needs the accent a little darker behind it.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, colourHeadBand);
    setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colour (0xff606060));
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId,
               juce::Colour (0xff606060));
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, juce::Colour (0xffffffff));
}

// Looks up a fixed table of text and background pairs by position. The table is built on the first
// call and shared afterwards. An id outside the enum's range is clamped to the first or last
// entry.
const MyLookAndFeel::ColourPair& MyLookAndFeel::getColourPair (ColourPairId id)
{
    const juce::Colour white { 0xffffffff }, black { 0xff000000 };
    // The backdrop for markup on a hovered dark row: colourMidGrey at half alpha laid over
    // colourBackground.
    const auto hoveredRow = colourBackground.overlaidWith (colourMidGrey.withAlpha (0.5f));
    const auto& selected = colourLightTreeSelection;
    // The texts of the white trees are dark, and the selected row is the darker of their two
    // backgrounds. The light texts of the dark screens stand out least from a popup (lighter
    // than an area) and from a hovered row.
    static const ColourPair pairs[] = {
        { "textOnMidGrey", white, colourMidGrey },
        { "headText", white, colourHeadBand },
        { "headTextHovered",
          white,
          colourHeadBand.overlaidWith (white.withAlpha (headHoverAlpha)) },
        { "accentFillText", white, colourHeadBand.brighter (accentFillPressed) },
        { "accentText", juce::Colour (0xffff8ab5), colourPopup },
        { "errorText", juce::Colour (0xffff9494), colourPopup },
        { "warningText", juce::Colour (0xffff9c25), colourPopup },
        { "goodText", juce::Colour (0xff90ee90), colourPopup },
        { "greyLabel", juce::Colour (0xffb0b0b0), colourPopup },
        { "markupProblem", juce::Colour (0xffffa500), hoveredRow },
        { "markupNote", juce::Colour (0xff90ee90), hoveredRow },
        { "markupProblemOnLight", juce::Colour (0xff8a4500), selected },
        { "markupNoteOnLight", juce::Colour (0xff17602a), selected },
        { "treeText", black, selected },
        { "treeSecondaryText", juce::Colour (0xff555555), selected },
        { "treeProblemText", juce::Colour (0xff8b0000), selected },
        { "treeOtherRateText", juce::Colour (0xff8a4500), selected },
        { "treeVerdict", juce::Colour (0xff1a5294), selected },
        { "treeVerdictError", juce::Colour (0xffb01010), selected },
        { "treeEmptyText", juce::Colour (0xff555555), colourLightTree },
        { "treeNotice", juce::Colour (0xffb03030), colourLightTree },
        { "treeArrow", juce::Colour (0xff505050), colourLightTree },
        { "treeArrowOnDark", white.withAlpha (0.7f), colourBackground },
        { "treeTick", juce::Colour (0xffc8155a), white },
        { "iconFolder", juce::Colour (0xff735008), selected },
        { "iconMultitrackSong", juce::Colour (0xff24579a), selected },
        { "iconStereoSong", juce::Colour (0xff17602a), selected },
        { "iconPlaylist", juce::Colour (0xff6f35a0), selected },
        { "iconMissing", juce::Colour (0xff555555), selected },
        { "sessionDefaultMark", juce::Colour (0xffffd9a0), colourMidGrey },
        { "sessionGroupText", white.withAlpha (0.85f), colourMidGrey },
        { "emptyListText", juce::Colour (0xffb0b0b0), colourBackground },
        { "uncheckedListText", white.withAlpha (0.6f), colourBackground },
        { "syncWarningMark",
          black,
          colourBackground.overlaidWith (juce::Colour (0xffff9c25).withAlpha (0.6f)) },
        { "badgeJuce", white, juce::Colour (0xff4d7a1c) },
        { "badgeSoxr", white, juce::Colour (0xff2c64b8) },
        { "badgeExpat", white, juce::Colour (0xffb8452a) },
    };
    // The static_assert ties the table's length to numColourPairs, so adding an id without a pair,
    // or the reverse, fails to compile. Entries must stay in enum order because lookup is by
    // position.
    static_assert (std::size (pairs) == numColourPairs);
    return pairs[juce::jlimit (0, (int) numColourPairs - 1, (int) id)];
}

// A linear, case-sensitive search by exact name. An unknown name returns a fully transparent
// colour.
juce::Colour MyLookAndFeel::getNamedColour (const juce::String& name)
{
    for (auto& entry : namedColours)
        if (name == entry.name)
            return juce::Colour (entry.argb);
    return {};
}

//==============================================================================
juce::Typeface::Ptr MyLookAndFeel::getEmbeddedTypeface (int number)
{
    // Out-of-range numbers fall back to the regular face, so slot 4, the display face, is never
    // reached from here.
    if (number < 0 || number > 3)
        number = 0;
    // The lock covers both the null check and the creation, so two threads asking at once build
    // each face only once.
    const juce::ScopedLock sl (typefaceLock);
    auto& face = cachedTypeface (number);
    if (face == nullptr)
    {
        auto data = getFamilyData (number);
        face = juce::Typeface::createSystemTypefaceFor (data.data, (size_t) data.size);
    }
    return face;
}

juce::Font MyLookAndFeel::getEmbeddedFont (int number, float height)
{
    // The typeface already carries the style, so no bold or italic flag is set on the font; only
    // its height changes.
    return juce::Font (getEmbeddedTypeface (number)).withHeight (height);
}

juce::Font MyLookAndFeel::getDisplayFont (float height)
{
    return juce::Font (getDisplayTypeface()).withHeight (height);
}

juce::Font MyLookAndFeel::getSmallFont()
{
    // With no installed instance, each getter returns a plain font of the size the constructor
    // would have given.
    return installedInstance != nullptr ? installedInstance->smallFont : juce::Font (12.0f);
}

juce::Font MyLookAndFeel::getLargeFont()
{
    return installedInstance != nullptr ? installedInstance->largeFont : juce::Font (15.0f);
}

juce::Font MyLookAndFeel::getListFont()
{
    return installedInstance != nullptr ? installedInstance->listFont : juce::Font (12.0f);
}

juce::Typeface::Ptr MyLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // The toolkit's default sans face and our own family both resolve to the embedded files, so
    // no text depends on what the machine has installed.
    auto name = font.getTypefaceName();
    // Worked: a font with the default sans name and the style "Bold Italic" resolves to embedded
    // face 2, the semibold italic.
    if (name == juce::Font::getDefaultSansSerifFontName()
        || name == getEmbeddedTypeface (0)->getName())
        return getEmbeddedTypeface (familyNumberForStyle (font.getTypefaceStyle()));
    // The display face matches only by its own name; any other family goes to the toolkit's normal
    // lookup.
    if (name == getDisplayTypeface()->getName())
        return getDisplayTypeface();
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

//==============================================================================
void MyLookAndFeel::appendMarkup (juce::AttributedString& target,
                                  const juce::String& text,
                                  const juce::Font& baseFont,
                                  juce::Colour colour,
                                  bool onLightBackground)
{
    // A colour whose ARGB is 0 stands for colourText. The problem and note colours switch to
    // darker variants on light backgrounds.
    const auto defaultColour = colour.getARGB() == 0 ? colourText : colour;
    const auto problemColour = getColour (onLightBackground ? markupProblemOnLight : markupProblem);
    const auto noteColour = getColour (onLightBackground ? markupNoteOnLight : markupNote);
    // Font and colour carry across runs: a tag's setting applies to all following text until
    // another tag changes it.
    auto font = baseFont;
    auto current = defaultColour;
    const auto length = text.length();
    int p = 0;

    while (p < length)
    {
        // Worked: "a{#CR}bc{#CD}d" appends "a" in the default colour, skips five characters,
        // appends "bc" in the problem colour, skips "{#CD}", then appends "d" in the default
        // colour again.
        const auto tag = text.indexOf (p, "{#");
        if (tag < 0)
        {
            target.append (text.substring (p), font, current);
            return;
        }
        if (tag > p)
            target.append (text.substring (p, tag), font, current);

        // A tag always takes five characters, so a cut-off tag at the end swallows the rest.
        const auto code = text.substring (tag, tag + 5);
        p = tag + 5;

        // An unrecognised five-character code is dropped without output, and the current font and
        // colour stay as they were.
        if (code == "{#F1}" || code == "{#FD}")
            font = baseFont;
        else if (code == "{#FI}")
            font = baseFont.italicised();
        else if (code == "{#F2}")
            font = baseFont.withHeight (baseFont.getHeight() - 2.0f).italicised();
        else if (code == "{#CD}")
            current = defaultColour;
        else if (code == "{#CR}")
            current = problemColour;
        else if (code == "{#CG}")
            current = noteColour;
    }
}

void MyLookAndFeel::appendMarkupLines (juce::AttributedString& target,
                                       const juce::StringArray& lines,
                                       const juce::Font& baseFont,
                                       juce::Colour colour)
{
    // Every line but the last gets a newline, so N lines give N minus 1 breaks. Each call restarts
    // from baseFont and the default colour, so no tag state crosses lines. An empty array appends
    // nothing.
    for (int i = 0; i < lines.size(); ++i)
        appendMarkup (target, i < lines.size() - 1 ? lines[i] + "\n" : lines[i], baseFont, colour);
}

// Draws all runs left to right on a single line, each at its measured width. The first run that
// would cross the right edge is cut with an ellipsis, and every later run is dropped.
void MyLookAndFeel::drawMarkupText (juce::Graphics& g,
                                    const juce::AttributedString& text,
                                    juce::Rectangle<float> area)
{
    // One baseline for all runs, so a smaller {#F2} run sits on the same line as its neighbours.
    float ascent = 0.0f, descent = 0.0f;
    for (int i = 0; i < text.getNumAttributes(); ++i)
    {
        auto& run = text.getAttribute (i);
        ascent = juce::jmax (ascent, run.font.getAscent());
        descent = juce::jmax (descent, run.font.getDescent());
    }
    // Centres the line box vertically. Worked: with centre 10, ascent 12 and descent 4, the
    // baseline is 14, so the box spans 2 to 18 around 10.
    const auto baseline = area.getCentreY() + (ascent - descent) * 0.5f;
    const auto& all = text.getText();
    auto x = area.getX();

    for (int i = 0; i < text.getNumAttributes(); ++i)
    {
        auto& run = text.getAttribute (i);
        // run.range indexes into the whole text of the attributed string, so each run's characters
        // are cut out of it here.
        auto runText = all.substring (run.range.getStart(), run.range.getEnd());
        auto width = run.font.getStringWidthFloat (runText);
        auto fits = x + width <= area.getRight();

        juce::GlyphArrangement glyphs;
        if (fits)
            glyphs.addLineOfText (run.font, runText, x, baseline);
        else
            glyphs.addCurtailedLineOfText (
                run.font, runText, x, baseline, area.getRight() - x, true);
        g.setColour (run.colour);
        glyphs.draw (g);

        // Once a run has been cut, nothing further can fit, so the remaining runs are skipped.
        if (! fits)
            return;
        x += width;
    }
}

//==============================================================================
void MyLookAndFeel::drawHeadButton (juce::Graphics& g,
                                    juce::Button& button,
                                    bool isMouseOver,
                                    bool isButtonDown)
{
    auto bounds = button.getLocalBounds().toFloat();
    const auto on = button.getToggleState();

    // An idle, unticked button paints no fill, so the head band shows through.
    if (on || isButtonDown || isMouseOver)
    {
        // Pressed darkens: a lighter band would take the white text's contrast.
        auto fill = on             ? colourBackground
                    : isButtonDown ? colourBackground.withAlpha (0.3f)
                                   : juce::Colours::white.withAlpha (headHoverAlpha);
        // The tab is inset 2 px at the sides and 4 from the top. Its bottom reaches 6 px past the
        // button, so only the top corners show rounded.
        auto tab = bounds.reduced (2.0f, 0.0f).withTrimmedTop (4.0f);
        g.setColour (fill);
        g.fillRoundedRectangle (tab.withBottom (bounds.getBottom() + 6.0f), 5.0f);
    }

    g.setColour (colourText.withAlpha (button.isEnabled() ? 1.0f : 0.5f));
    // A ticked tab uses semibold face 1 and the others regular face 0, both at 15 points.
    g.setFont (on ? getEmbeddedFont (1, 15.0f) : getEmbeddedFont (0, 15.0f));
    g.drawText (button.getButtonText(), bounds.withTrimmedTop (4.0f), juce::Justification::centred);
}

void MyLookAndFeel::drawRowBackground (juce::Graphics& g,
                                       juce::Rectangle<int> area,
                                       bool isSelected,
                                       bool isMouseOver)
{
    // A selected row gets solid colourMidGrey and a hovered one the same at 0.4 alpha. An idle row
    // is left unpainted so the list's background shows.
    if (isSelected)
        g.setColour (colourMidGrey);
    else if (isMouseOver)
        g.setColour (colourMidGrey.withAlpha (0.4f));
    else
        return;
    g.fillRect (area);
}

//==============================================================================
void MyLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    const auto alpha = label.isEnabled() ? 1.0f : 0.5f;

    if (! label.isBeingEdited())
    {
        const auto font = getLabelFont (label);
        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        const auto colour = label.findColour (juce::Label::textColourId).withAlpha (alpha);

        // Only centred-left labels go through the markup path, so only they parse {#..} tags and
        // cut long text with an ellipsis on one line. Other justifications draw the text
        // literally, fitted into as many lines as the height holds.
        if (label.getJustificationType().getFlags() == juce::Justification::centredLeft)
        {
            juce::AttributedString text;
            appendMarkup (text, label.getText(), font, colour);
            drawMarkupText (g, text, textArea.toFloat());
        }
        else
        {
            g.setColour (colour);
            g.setFont (font);
            // Worked: a 40-pixel text area with a 15-point font allows 2 lines. An area shorter
            // than the font still gets 1 line.
            g.drawFittedText (
                label.getText(),
                textArea,
                label.getJustificationType(),
                juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                label.getMinimumHorizontalScale());
        }
        // The outline fades with the text when the label is disabled; while the label is being
        // edited it is drawn at full strength.
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    g.drawRect (label.getLocalBounds());
}

void MyLookAndFeel::drawTreeviewPlusMinusBox (juce::Graphics& g,
                                              const juce::Rectangle<float>& area,
                                              juce::Colour backgroundColour,
                                              bool isOpen,
                                              bool isMouseOver)
{
    // The arrow sits in the area inset by a quarter of its width on each side, so a 16-pixel-wide
    // area gives an 8-pixel-wide box. Open arrows point down and closed ones right.
    auto box = area.reduced (area.getWidth() * 0.25f);
    juce::Path arrow;
    if (isOpen)
        arrow.addTriangle (
            box.getTopLeft(), box.getTopRight(), { box.getCentreX(), box.getBottom() });
    else
        arrow.addTriangle (
            box.getTopLeft(), box.getBottomLeft(), { box.getRight(), box.getCentreY() });
    // The toolkit passes the tree's background (white for a transparent one).
    const auto onLight = relativeLuminance (backgroundColour) > 0.5;
    auto colour = getColour (onLight ? treeArrow : treeArrowOnDark);
    if (isMouseOver)
        colour = onLight ? colour.darker (0.5f) : colour.withAlpha (1.0f);
    g.setColour (colour);
    g.fillPath (arrow);
}

void MyLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                          juce::Button& button,
                                          const juce::Colour& backgroundColour,
                                          bool isHighlighted,
                                          bool isDown)
{
    auto bounds = button.getLocalBounds().toFloat().reduced (0.5f);
    const auto ticked = button.getToggleState();
    // A ticked button carries white text on the accent: it lightens less, and from a darker shade.
    auto base = ticked ? colourHeadBand : backgroundColour;
    const auto lighten = ticked ? accentFillPressed : 0.25f;
    // Disabled wins over pressed and hover and only halves the alpha. Worked: an unticked button
    // lightens by 0.25 when pressed and 0.125 when hovered; a ticked one by 0.1 and 0.05.
    if (! button.isEnabled())
        base = base.withMultipliedAlpha (0.5f);
    else if (isDown)
        base = base.brighter (lighten);
    else if (isHighlighted)
        base = base.brighter (lighten * 0.5f);

    g.setColour (base);
    g.fillRoundedRectangle (bounds, 4.0f);
    // The button Return and Space press shows it with an accent ring, as long as it has the focus.
    if (button.isEnabled() && button.hasKeyboardFocus (false))
    {
        g.setColour (colourAccent);
        g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 2.0f);
        // The focus ring replaces the thin outline rather than being drawn on top of it.
        return;
    }
    // The plain outline is colourText at 0.35 alpha, or 0.15 when disabled.
    g.setColour (colourText.withAlpha (button.isEnabled() ? 0.35f : 0.15f));
    g.drawRoundedRectangle (bounds, 4.0f, 1.0f);
}

// A static helper, so components that draw their own focus, such as the keyboard tree, use the
// same 2-pixel accent rectangle.
void MyLookAndFeel::drawFocusOutline (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (colourAccent);
    g.drawRect (area, 2);
}

void MyLookAndFeel::drawToggleButton (juce::Graphics& g,
                                      juce::ToggleButton& button,
                                      bool isHighlighted,
                                      bool isDown)
{
    // The box is at most 18 px and 4 px shorter than the button, centred vertically. Worked: a
    // 14-pixel button gives a 10-pixel box at y 2.
    const auto boxSize = juce::jmin (18.0f, (float) button.getHeight() - 4.0f);
    const auto y = ((float) button.getHeight() - boxSize) * 0.5f;
    drawTickBox (g,
                 button,
                 2.0f,
                 y,
                 boxSize,
                 boxSize,
                 button.getToggleState(),
                 button.isEnabled(),
                 isHighlighted,
                 isDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    // The label font is at most 15 points and at most three quarters of the button's height.
    g.setFont (getEmbeddedFont (0, juce::jmin (15.0f, (float) button.getHeight() * 0.75f)));
    // The text starts 10 px past the box and keeps 2 px clear on the right, wrapping to as many as
    // 10 lines.
    auto textArea =
        button.getLocalBounds().withTrimmedLeft ((int) (boxSize + 10.0f)).withTrimmedRight (2);
    g.drawFittedText (button.getButtonText(), textArea, juce::Justification::centredLeft, 10);
}

void MyLookAndFeel::drawTickBox (juce::Graphics& g,
                                 juce::Component& component,
                                 float x,
                                 float y,
                                 float w,
                                 float h,
                                 bool ticked,
                                 bool isEnabled,
                                 bool isHighlighted,
                                 bool)
{
    // The box is 90 percent of the given size, anchored at the given corner rather than centred in
    // it; the corner radius follows the full height.
    juce::Rectangle<float> box (x, y, w * 0.9f, h * 0.9f);
    const auto corner = h / 6.0f;
    const auto alpha = isEnabled ? 1.0f : 0.5f;

    if (isHighlighted && isEnabled)
    {
        g.setColour (colourText.withAlpha (0.1f));
        g.fillRoundedRectangle (box, corner);
    }
    g.setColour (colourText.withAlpha (alpha));
    g.drawRoundedRectangle (box, corner, 1.0f);

    if (! ticked)
        return;

    g.setColour (colourAccent.withMultipliedAlpha (alpha));
    // A component whose "RADIO" property is true gets a filled square inset 2 px instead of a
    // tick.
    if ((bool) component.getProperties().getWithDefault ("RADIO", false))
    {
        g.fillRoundedRectangle (box.reduced (2.0f), juce::jmax (0.0f, corner - 1.0f));
        return;
    }
    auto tick = getTickShape (0.75f);
    g.setColour (colourText.withAlpha (alpha));
    // The tick shape is scaled to fit the box inset by a fifth of its width on each side, keeping
    // its proportions.
    g.fillPath (tick, tick.getTransformToScaleToFit (box.reduced (box.getWidth() * 0.2f), true));
}

void MyLookAndFeel::drawTableHeaderBackground (juce::Graphics& g,
                                               juce::TableHeaderComponent& header)
{
    auto area = header.getLocalBounds();
    g.setColour (colourBackground.brighter (0.15f));
    g.fillRect (area);
    g.setColour (colourText.withAlpha (0.25f));
    // A 1-pixel line along the bottom separates the header from the rows.
    g.fillRect (area.removeFromBottom (1));
    // Visible columns each get a 1-pixel divider at their right edge, trimmed by 4 px at top and
    // bottom.
    for (int i = header.getNumColumns (true); --i >= 0;)
        g.fillRect (header.getColumnPosition (i).removeFromRight (1).reduced (0, 4));
}

void MyLookAndFeel::drawTableHeaderColumn (juce::Graphics& g,
                                           juce::TableHeaderComponent&,
                                           const juce::String& columnName,
                                           int,
                                           int width,
                                           int height,
                                           bool isMouseOver,
                                           bool isMouseDown,
                                           int columnFlags)
{
    // A pressed column gets a stronger wash than a hovered one, 0.2 against 0.1 alpha.
    if (isMouseDown || isMouseOver)
    {
        g.setColour (colourText.withAlpha (isMouseDown ? 0.2f : 0.1f));
        g.fillRect (0, 0, width, height);
    }

    juce::Rectangle<int> area (width, height);
    area.reduce (6, 0);
    if ((columnFlags
         & (juce::TableHeaderComponent::sortedForwards
            | juce::TableHeaderComponent::sortedBackwards))
        != 0)
    {
        juce::Path arrow;
        auto forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
        // A unit triangle pointing up for forward sorting and down for backward, scaled into its
        // slot.
        arrow.addTriangle (0.0f, 0.0f, 0.5f, forwards ? -0.8f : 0.8f, 1.0f, 0.0f);
        g.setColour (colourText);
        g.fillPath (arrow,
                    arrow.getTransformToScaleToFit (
                        area.removeFromRight (height / 2).reduced (2, height / 3).toFloat(), true));
    }
    g.setColour (colourText);
    // Column names use the semibold face at half the header's height.
    g.setFont (getEmbeddedFont (1, (float) height * 0.5f));
    g.drawFittedText (columnName, area, juce::Justification::centredLeft, 1);
}

namespace
{
// The tooltip is measured and drawn from the same layout: laid out again at the width it was
// given, a balanced layout can break its lines elsewhere and lose its last line.
juce::TextLayout makeTooltipLayout (const juce::String& tipText)
{
    juce::AttributedString text;
    MyLookAndFeel::appendMarkup (
        text, tipText, MyLookAndFeel::getEmbeddedFont (0, 14.0f), MyLookAndFeel::colourText);
    juce::TextLayout layout;
    // Lines are balanced within 400 px, so a long tip wraps into lines of similar length rather
    // than one full line and a short remainder.
    layout.createLayoutWithBalancedLineLengths (text, 400.0f);
    return layout;
}
// Space between the tooltip's edge and its text, horizontal and vertical, shared by measuring and
// drawing.
constexpr float tooltipPaddingX = 8.0f, tooltipPaddingY = 5.0f;
} // namespace

juce::Rectangle<int> MyLookAndFeel::getTooltipBounds (const juce::String& tipText,
                                                      juce::Point<int> screenPos,
                                                      juce::Rectangle<int> parentArea)
{
    const auto layout = makeTooltipLayout (tipText);
    // The size is the laid-out text plus padding on both sides, rounded up to whole pixels.
    auto w = (int) std::ceil (layout.getWidth() + 2.0f * tooltipPaddingX);
    auto h = (int) std::ceil (layout.getHeight() + 2.0f * tooltipPaddingY);

    // The side flips at the parent's centre. Worked: in a 1000-wide parent, a pointer at x 800
    // with a 200-wide tip puts it at x 588, 12 px to the left. Below the centre it goes 6 px above
    // the pointer, otherwise 6 px below. constrainedWithin then shifts it back inside the parent.
    return juce::Rectangle<int> (
               screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
               screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6,
               w,
               h)
        .constrainedWithin (parentArea);
}

void MyLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (colourBackground.brighter (0.25f));
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (colourAccent);
    g.drawRoundedRectangle (area.reduced (0.5f), 3.0f, 1.0f);

    // Rebuilds the same layout getTooltipBounds measured, so the line breaks drawn match the size
    // the window was given.
    const auto layout = makeTooltipLayout (text);
    auto textArea = area.reduced (tooltipPaddingX, tooltipPaddingY);
    // The area handed to the layout is never smaller than the layout itself in either direction.
    layout.draw (g,
                 textArea.withSize (juce::jmax (textArea.getWidth(), layout.getWidth()),
                                    juce::jmax (textArea.getHeight(), layout.getHeight())));
}

void MyLookAndFeel::drawTabbedButtonBarBackground (juce::TabbedButtonBar& bar, juce::Graphics& g)
{
    // A darkened background with a 2-pixel accent line along the bar's bottom edge.
    g.setColour (colourBackground.darker (0.2f));
    g.fillRect (bar.getLocalBounds());
    g.setColour (colourAccent);
    g.fillRect (bar.getLocalBounds().removeFromBottom (2));
}
