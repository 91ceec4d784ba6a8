#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The application's dark theme: toolkit colours, named colours, the table of text and icon
    colours with their backgrounds (each pair readable: see Contrast.h), the embedded typefaces, the
    drawing overrides and the inline markup ({#CG}, {#CR}, {#CD}, {#F1}, {#F2}, {#FD}, {#FI}) that
    lets labels and generated messages switch colour and font in mid-text.

    One instance is a member of the application object and is the default look and feel for the
    program's whole life; a process-wide pointer to it lets the static font accessors reach it.
    The theme colours, the embedded typefaces and the markup functions need no instance, so
    components drawn before (or without) the look and feel still look right.

    Threads: message thread, except the static font and markup functions, which only build values
    and may be called from any thread. */
class MyLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MyLookAndFeel();
    ~MyLookAndFeel() override;

    /** The installed instance, or nullptr while there is none. */
    static MyLookAndFeel* getInstance();

    static const juce::Colour colourBackground; // window and list backgrounds
    static const juce::Colour colourText;       // default text, also of markup text
    static const juce::Colour colourAccent;     // head band, drag-and-drop indicator, highlights
    static const juce::Colour colourMidGrey;    // selected tree and file rows
    static const juce::Colour colourArea;       // inside an area group
    static const juce::Colour colourPopup;      // a popup's face
    static const juce::Colour colourHeadBand;   // top of the head band (its darkest is lower)
    static const juce::Colour colourLightTree;  // the explorers' white trees
    static const juce::Colour colourLightTreeSelection; // the accent at a quarter over white

    /** Every place a text or an icon is drawn in its own colour, with the background under it.
        Where one colour is drawn on several backgrounds, the pair names the one it stands out
        least from. The look and feel and the panels take these colours from here. */
    enum ColourPairId
    {
        textOnMidGrey,        // white on the area titles and the selected list rows
        headText,             // the head band's texts, a menu's highlighted entry
        headTextHovered,      // a head button under the mouse
        accentFillText,       // a ticked button, pressed (its lightest)
        accentText,           // warnings drawn in the accent colour
        errorText,            // a path or size that cannot be used
        warningText,          // the export status, a tight free space
        goodText,             // plenty of free space
        greyLabel,            // captions of the target inspector's rows
        markupProblem,        // {#CR} on the dark backgrounds
        markupNote,           // {#CG} on the dark backgrounds
        markupProblemOnLight, // {#CR} in the white trees
        markupNoteOnLight,    // {#CG} in the white trees
        treeText,             // a row of the white trees, selected or not
        treeSecondaryText,    // a song's length and format
        treeProblemText,      // a song that did not load
        treeOtherRateText,    // a song with tracks of another sample rate
        treeVerdict,          // the export verdict of a row
        treeVerdictError,     // an error verdict
        treeEmptyText,        // "nothing to show" in an empty tree
        treeNotice,           // a notice under it
        treeArrow,            // the open/close triangle of a white tree
        treeArrowOnDark,      // the same on a dark tree
        treeTick,             // the tick in an explorer's tick box
        iconFolder,           // the target explorer's icons
        iconMultitrackSong,
        iconStereoSong,
        iconPlaylist,
        iconMissing,        // the icon of an item that is gone from the disk
        sessionDefaultMark, // "(default)" on a selected session
        sessionGroupText,   // a group of sessions, on a selected row
        emptyListText,      // "none" in the audio settings' lists
        uncheckedListText,  // an unticked channel in those lists
        syncWarningMark,    // the "!" of the synched-unit warning, at its faintest
        badgeJuce,          // the credits' badges
        badgeSoxr,
        badgeExpat,
        numColourPairs
    };

    struct ColourPair
    {
        const char* name;
        juce::Colour foreground, background;
    };

    static const ColourPair& getColourPair (ColourPairId id);
    /** The foreground of a pair. */
    static juce::Colour getColour (ColourPairId id) { return getColourPair (id).foreground; }

    /** The colour of a named entry ("colMeterGreen"...); an unknown name gives transparent black.
     */
    static juce::Colour getNamedColour (const juce::String& name);

    /** The accent ring of a list or tree that has the keyboard focus, drawn inside `area`. */
    static void drawFocusOutline (juce::Graphics& g, juce::Rectangle<int> area);

    /** A font of the embedded family: 0 regular, 1 semibold, 2 semibold italic, 3 italic. Any other
        number gives 0. The typefaces are built on first use and kept for the process. */
    static juce::Font getEmbeddedFont (int number, float height = 15.0f);
    static juce::Typeface::Ptr getEmbeddedTypeface (int number);
    /** The display face used for the head text and the wizard's titles. */
    static juce::Font getDisplayFont (float height = 18.0f);
    static juce::Font getSmallFont();
    static juce::Font getLargeFont();
    static juce::Font getListFont();

    //==============================================================================
    /** Parses the markup in `text` and appends its runs. A transparent-black colour means "none
        given" and is replaced by colourText. The marked runs ({#CR}, {#CG}) take the colours made
        for the dark screens, or with `onLightBackground` those made for the white trees. */
    static void appendMarkup (juce::AttributedString& target,
                              const juce::String& text,
                              const juce::Font& baseFont,
                              juce::Colour colour,
                              bool onLightBackground = false);
    /** Appends each line followed by a line feed, the last one without. */
    static void appendMarkupLines (juce::AttributedString& target,
                                   const juce::StringArray& lines,
                                   const juce::Font& baseFont,
                                   juce::Colour colour);
    /** Draws the runs left to right on one line, vertically centred in the area; what does not fit
        the width is cut and "..." appended. */
    static void drawMarkupText (juce::Graphics& g,
                                const juce::AttributedString& text,
                                juce::Rectangle<float> area);

    //==============================================================================
    /** The head band's panel buttons. */
    static void
    drawHeadButton (juce::Graphics& g, juce::Button& button, bool isMouseOver, bool isButtonDown);
    /** The background of a list or tree row. */
    static void drawRowBackground (juce::Graphics& g,
                                   juce::Rectangle<int> area,
                                   bool isSelected,
                                   bool isMouseOver);

    //==============================================================================
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    int getTreeViewIndentSize (juce::TreeView&) override { return 20; }
    bool areLinesDrawnForTreeView (juce::TreeView&) override { return false; }
    void drawTreeviewPlusMinusBox (juce::Graphics&,
                                   const juce::Rectangle<float>& area,
                                   juce::Colour backgroundColour,
                                   bool isOpen,
                                   bool isMouseOver) override;

    void drawButtonBackground (juce::Graphics&,
                               juce::Button&,
                               const juce::Colour& backgroundColour,
                               bool isHighlighted,
                               bool isDown) override;
    void drawToggleButton (juce::Graphics&,
                           juce::ToggleButton&,
                           bool isHighlighted,
                           bool isDown) override;
    void drawTickBox (juce::Graphics&,
                      juce::Component&,
                      float x,
                      float y,
                      float w,
                      float h,
                      bool ticked,
                      bool isEnabled,
                      bool isHighlighted,
                      bool isDown) override;

    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&,
                                juce::TableHeaderComponent&,
                                const juce::String& columnName,
                                int columnId,
                                int width,
                                int height,
                                bool isMouseOver,
                                bool isMouseDown,
                                int columnFlags) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText,
                                           juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawTabbedButtonBarBackground (juce::TabbedButtonBar&, juce::Graphics&) override;

private:
    void setToolkitColours();

    juce::Font smallFont, largeFont, listFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyLookAndFeel)
};
