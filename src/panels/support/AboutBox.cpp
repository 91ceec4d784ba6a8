/*
 * Draws the About box: a painted logo that reports clicks, a version label, and a credits roll
 * that a timer moves through a fixed script of steps. The box stacks these from top to bottom. The
 * roll changes step only while its timer runs, which start and stop control. Each step decides
 * whether badges or a line of thanks are drawn under its heading.
 */
#include "AboutBox.h"
#include "ui/MyLookAndFeel.h"

namespace
{
const juce::Colour logoOrange { 0xffe8a33d };
const juce::Colour logoDark { 0xff1e1f22 };
} // namespace

//==============================================================================
AboutBox::Logos::Logos() { setMouseCursor (juce::MouseCursor::PointingHandCursor); }

void AboutBox::Logos::paint (juce::Graphics& g)
{
    // The maker's mark: an orange disc holding a "V" drawn as a wave, and the name beside it.
    auto area = getLocalBounds().toFloat().reduced (8.0f);
    // The mark is a square whose side is the height or 30 % of the width, whichever is smaller: an
    // area of 284 by 84 after the inset gives min (84, 85.2) = 84.
    auto size = juce::jmin (area.getHeight(), area.getWidth() * 0.3f);
    // The mark would be too small, so nothing is painted.
    if (size <= 4.0f)
        return;
    auto disc = area.removeFromLeft (size).withSizeKeepingCentre (size, size);
    g.setColour (logoOrange);
    g.fillEllipse (disc);

    juce::Path v;
    // The V sits in the middle half of the disc: two quadratic curves run from its top left down
    // to its bottom centre and back up to its top right.
    auto inner = disc.reduced (size * 0.25f);
    v.startNewSubPath (inner.getX(), inner.getY());
    v.quadraticTo (inner.getX() + inner.getWidth() * 0.3f,
                   inner.getCentreY(),
                   inner.getCentreX(),
                   inner.getBottom());
    v.quadraticTo (inner.getRight() - inner.getWidth() * 0.3f,
                   inner.getCentreY(),
                   inner.getRight(),
                   inner.getY());
    g.setColour (logoDark);
    // The stroke scales with the mark, at 9 % of its side, with rounded ends.
    g.strokePath (v,
                  juce::PathStrokeType (
                      size * 0.09f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // After a gap of a quarter of the mark's side, the name fills the upper 55 % of what is left
    // and the smaller word takes the rest.
    area.removeFromLeft (size * 0.25f);
    g.setColour (MyLookAndFeel::colourText);
    g.setFont (MyLookAndFeel::getDisplayFont (size * 0.42f));
    g.drawFittedText ("vortane",
                      area.removeFromTop (area.getHeight() * 0.55f).toNearestInt(),
                      juce::Justification::bottomLeft,
                      1);
    g.setColour (logoOrange);
    g.setFont (MyLookAndFeel::getDisplayFont (size * 0.26f));
    g.drawFittedText ("audio", area.toNearestInt(), juce::Justification::topLeft, 1);
}

void AboutBox::Logos::mouseUp (const juce::MouseEvent& e)
{
    // Fires only for a click, not a drag, released inside the logo, and only when a handler is
    // set.
    if (e.mouseWasClicked() && getLocalBounds().contains (e.getPosition()) && onClick != nullptr)
        onClick();
}

//==============================================================================
AboutBox::Credits::Credits() { setInterceptsMouseClicks (false, false); }

AboutBox::Credits::~Credits() { stopTimer(); }

const std::vector<AboutBox::Credits::Step>& AboutBox::Credits::getScript()
{
    // Built once on first use and shared by every roll. Each entry holds a heading, a line,
    // whether badges are shown and how long the step stays in milliseconds; only the first step
    // shows badges.
    static const std::vector<Step> script {
        { "Powered by", {}, true, 2000 },
        { "Credits", {}, false, 1000 },
        { "Mara Lindqvist", "for the engine that moves every track", false, 2000 },
        { "Tomas Okafor", "for the look and the little flower", false, 2000 },
        { "Ines Kowalczyk", "for testing on every disk she could find", false, 2000 },
        { "Jun Ito", "for the manual and the forum", false, 2000 },
        { "Everyone on the forum", "for the reports that made it better", false, 2000 },
    };
    return script;
}

void AboutBox::Credits::start()
{
    step = 0;
    // The timer starts with the first step's duration, and advanceStep sets each following
    // interval.
    startTimer (getScript()[0].durationMs);
    repaint();
}

void AboutBox::Credits::stop() { stopTimer(); }

void AboutBox::Credits::advanceStep()
{
    const auto& script = getScript();
    // Wraps to the first step after the last: with seven steps, step 6 is followed by step 0.
    step = (step + 1) % (int) script.size();
    // The timer is restarted with the new step's duration only when it was already running, so
    // calling this while stopped moves one step without starting the roll.
    if (isTimerRunning())
        startTimer (script[(size_t) step].durationMs);
    repaint();
}

void AboutBox::Credits::paint (juce::Graphics& g)
{
    const auto& current = getScript()[(size_t) step];
    auto area = getLocalBounds().toFloat().reduced (8.0f);
    // The heading takes at most 40 pixels or 30 % of the height, and its font is 70 % of that band
    // but never below 12.
    auto headingArea = area.removeFromTop (juce::jmin (40.0f, area.getHeight() * 0.3f));
    g.setColour (MyLookAndFeel::colourText);
    g.setFont (MyLookAndFeel::getDisplayFont (juce::jmax (12.0f, headingArea.getHeight() * 0.7f)));
    g.drawFittedText (current.heading, headingArea.toNearestInt(), juce::Justification::centred, 1);

    // A badge step draws up to 60 pixels of badges, and otherwise a non-empty line of thanks gets
    // up to 40 pixels and two lines; a step with neither shows only its heading.
    if (current.showBadges)
        drawBadges (g, area.removeFromTop (juce::jmin (60.0f, area.getHeight())));
    else if (current.line.isNotEmpty())
    {
        g.setColour (MyLookAndFeel::colourText.withAlpha (0.75f));
        g.setFont (MyLookAndFeel::getLargeFont());
        g.drawFittedText (current.line,
                          area.removeFromTop (juce::jmin (40.0f, area.getHeight())).toNearestInt(),
                          juce::Justification::centredTop,
                          2);
    }
}

void AboutBox::Credits::drawBadges (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // Simple badges for the libraries the program is built on.
    struct Badge
    {
        const char* text;
        MyLookAndFeel::ColourPairId colours;
    };
    const Badge badges[] = { { "JUCE", MyLookAndFeel::badgeJuce },
                             { "libsoxr", MyLookAndFeel::badgeSoxr },
                             { "expat", MyLookAndFeel::badgeExpat } };
    // The area is split into three equal columns, one per badge, each inset by 6; a column too
    // small to leave a box is skipped.
    auto width = area.getWidth() / 3.0f;
    for (auto& badge : badges)
    {
        auto box = area.removeFromLeft (width).reduced (6.0f);
        if (box.isEmpty())
            continue;
        const auto& colours = MyLookAndFeel::getColourPair (badge.colours);
        g.setColour (colours.background);
        g.fillRoundedRectangle (box, 6.0f);
        g.setColour (colours.foreground);
        // The badge text is at most 18 points, and smaller in a short box, at 60 % of its height.
        g.setFont (MyLookAndFeel::getDisplayFont (juce::jmin (18.0f, box.getHeight() * 0.6f)));
        g.drawFittedText (badge.text, box.toNearestInt(), juce::Justification::centred, 1);
    }
}

//==============================================================================
AboutBox::AboutBox (std::function<void()> openHomePage)
{
    logos.onClick = std::move (openHomePage);
    addAndMakeVisible (logos);

    // Named after its text, so the version can be found in the component tree.
    versionLabel.setText (getVersionText(), juce::dontSendNotification);
    versionLabel.setName (getVersionText());
    versionLabel.setJustificationType (juce::Justification::centred);
    versionLabel.setFont (MyLookAndFeel::getLargeFont());
    addAndMakeVisible (versionLabel);

    addAndMakeVisible (credits);
}

juce::String AboutBox::getVersionText() { return "Version " + juce::String (PLEXA2_VERSION_TEXT); }

void AboutBox::resized()
{
    auto area = getLocalBounds().reduced (10);
    // The logo takes the top third, the version a 30-pixel row, and the roll at most 160 pixels of
    // what remains.
    logos.setBounds (area.removeFromTop (area.getHeight() / 3));
    versionLabel.setBounds (area.removeFromTop (30));
    credits.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), 160)));
}
