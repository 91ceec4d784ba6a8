/*
 * Lets disabled buttons and menu entries say why they are disabled. A button keeps two properties:
 * the tooltip its owner set, and the reason currently shown. Comparing the shown tooltip with the
 * stored reason tells whether the owner replaced it in the meantime. A menu entry gets a custom
 * component that draws like a disabled item and carries the reason as its tooltip.
 */
#include "GreyedReason.h"

namespace
{
const juce::Identifier ownTooltipProperty ("greyedOwnTooltip");
const juce::Identifier reasonProperty ("greyedReason");

/** The look of a disabled entry, with a tooltip; the toolkit's entries have none. */
class GreyedMenuEntry final : public juce::PopupMenu::CustomComponent,
                              public juce::SettableTooltipClient
{
public:
    // Passing false keeps a click on the entry from triggering it.
    GreyedMenuEntry (const juce::String& entryText, const juce::String& whyNot)
        : juce::PopupMenu::CustomComponent (false), text (entryText)
    {
        setComponentID ("greyedEntry:" + entryText);
        setTooltip (whyNot);
    }

    void getIdealSize (int& idealWidth, int& idealHeight) override
    {
        getLookAndFeel().getIdealPopupMenuItemSize (text, false, -1, idealWidth, idealHeight);
    }

    void paint (juce::Graphics& g) override
    {
        // Drawn inactive and never highlighted, so it looks the same as the toolkit's greyed items
        // whatever the pointer does.
        getLookAndFeel().drawPopupMenuItem (
            g, getLocalBounds(), false, false, false, false, false, text, {}, nullptr, nullptr);
    }

private:
    juce::String text;
};
} // namespace

namespace GreyedReason
{
void setEnabled (juce::Button& button, bool enabled, const juce::String& whyNot)
{
    auto& properties = button.getProperties();
    // Worked case: the own tooltip is "Play" and the button is disabled with "No file". "Play" is
    // saved and "No file" is shown. On enable, the shown text still equals the reason, so the
    // saved value stays and "Play" returns.
    const auto shown = button.getTooltip();
    // A tooltip other than the reason last shown was set by its owner: that is its own now.
    if (! properties.contains (reasonProperty) || shown != properties[reasonProperty].toString())
        properties.set (ownTooltipProperty, shown);

    button.setEnabled (enabled);
    if (enabled || whyNot.isEmpty())
    {
        properties.remove (reasonProperty);
        button.setTooltip (properties[ownTooltipProperty].toString());
        return;
    }
    properties.set (reasonProperty, whyNot);
    button.setTooltip (whyNot);
}

juce::PopupMenu::Item
makeGreyedMenuItem (const juce::String& text, int itemID, const juce::String& whyNot)
{
    juce::PopupMenu::Item entry (text);
    entry.itemID = itemID;
    entry.isEnabled = false;
    entry.customComponent = new GreyedMenuEntry (text, whyNot);
    return entry;
}
} // namespace GreyedReason
