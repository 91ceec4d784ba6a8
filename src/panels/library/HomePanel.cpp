/*
 * Builds the Home panel out of two group frames with the explorer and the inspector inside them
 * and a splitter between, sized by a StretchableLayoutManager. The constructor restores the
 * splitter's share and the explorer's openness from Settings, and Splitter::hasBeenMoved and
 * explorerOpennessChanged write them back. Both the refresh button and a finished export call
 * AllProjectCollection::refreshAll, and a change of enabled devices rebuilds the explorer's rows.
 */
#include "HomePanel.h"
#include "core/Settings.h"

HomePanel::HomePanel (AppContext& context)
    : explorer (*context.projects), inspector (explorer, *context.projects)
{
    setName ("Home");
    addAndMakeVisible (explorerGroup);
    addAndMakeVisible (detailsGroup);
    addAndMakeVisible (explorer);
    addAndMakeVisible (inspector);
    addAndMakeVisible (refreshButton);
    addAndMakeVisible (splitter);
    splitter.setComponentID ("homeSplitter");
    refreshButton.setComponentID ("refreshLibrary");
    refreshButton.setImage (createRefreshIcon (32, juce::Colours::white));
    refreshButton.addListener (this);

    const auto share = Settings::getHomePanelSplitterPosition();
    // Negative sizes are proportions for the layout manager. With a saved share of 0.3, the
    // explorer group prefers 30% of the width and the details group 70%, each at least 160 pixels.
    // Item 1 is the splitter, fixed at splitterWidth.
    layout.setItemLayout (0, 160, -1.0, -share);
    layout.setItemLayout (1, splitterWidth, splitterWidth, splitterWidth);
    layout.setItemLayout (2, 160, -1.0, -(1.0 - share));

    // The listener is added only after this restore, so the restore never reaches
    // explorerOpennessChanged and is not written straight back.
    explorer.setKeptOpenness (Settings::getHomePanelExplorerOpenness());
    explorer.addListener (this);
}

HomePanel::~HomePanel()
{
    explorer.removeListener (this);
    refreshButton.removeListener (this);
}

juce::Image HomePanel::createRefreshIcon (int size, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const auto s = (float) size;
    const auto centre = s * 0.5f;
    const auto radius = s * 0.32f;
    const auto pi = juce::MathConstants<float>::pi;

    // Three quarters of a circle, open at the top right, with the arrow head at its end.
    juce::Path arc;
    // The arc runs from 0.35π to 1.9π radians in JUCE's angle convention: 0 at twelve o'clock,
    // clockwise. At size 32 the radius is 10.24 and the stroke is 3.52 pixels wide.
    arc.addCentredArc (centre, centre, radius, radius, 0.0f, pi * 0.35f, pi * 1.9f, true);
    g.setColour (colour);
    g.strokePath (arc,
                  juce::PathStrokeType (
                      s * 0.11f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // This is the arc's point at 0.35π, in the same convention: x adds the sine and y subtracts
    // the cosine.
    const auto end = juce::Point<float> (centre + radius * std::sin (pi * 0.35f),
                                         centre - radius * std::cos (pi * 0.35f));
    juce::Path head;
    head.addTriangle (end.translated (-s * 0.2f, -s * 0.1f),
                      end.translated (s * 0.12f, -s * 0.16f),
                      end.translated (0.0f, s * 0.17f));
    g.fillPath (head);
    return image;
}

void HomePanel::resized()
{
    auto area = getLocalBounds();
    juce::Component* parts[] = { &explorerGroup, &splitter, &detailsGroup };
    // The parts are laid out side by side, not stacked, and are resized too. Their order must
    // match the item indices 0, 1 and 2 set in the constructor.
    layout.layOutComponents (
        parts, 3, area.getX(), area.getY(), area.getWidth(), area.getHeight(), false, true);

    // The content area is offset by the group's position, so the explorer sits inside the group's
    // frame in this panel's coordinates.
    explorer.setBounds (explorerGroup.getContentArea() + explorerGroup.getPosition());
    inspector.setBounds (detailsGroup.getContentArea() + detailsGroup.getPosition());
    // The button is 16 pixels square, 28 pixels in from the explorer group's right edge, in its
    // header.
    refreshButton.setBounds (explorerGroup.getRight() - 28, explorerGroup.getY() + 4, 16, 16);
}

void HomePanel::Splitter::hasBeenMoved()
{
    juce::StretchableLayoutResizerBar::hasBeenMoved();
    // The share is the explorer's width over the width left without the splitter. At 1000 pixels
    // with the explorer at 297, it stores 297 / 990 = 0.3. A width not above zero stores nothing,
    // which keeps out a division by zero.
    const auto available = panel.getWidth() - splitterWidth;
    if (available > 0)
        Settings::setHomePanelSplitterPosition ((double) panel.explorerGroup.getWidth()
                                                / (double) available);
}

void HomePanel::enabledDeviceListChanged() { explorer.rebuildTree(); }

void HomePanel::explorerOpennessChanged (ProjectExplorer&)
{
    Settings::setHomePanelExplorerOpenness (explorer.getKeptOpenness());
}
// An export can change what the library knows of its songs and playlists.
void HomePanel::exportOperationDone() { AllProjectCollection::refreshAll(); }

void HomePanel::buttonClicked (juce::Button*) { AllProjectCollection::refreshAll(); }
