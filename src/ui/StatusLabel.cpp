/*
 * Sets the label's rich text and its tooltip in one call.
 */
#include "StatusLabel.h"

void StatusLabel::setStatus (const juce::String& markupText, const juce::String& tooltip)
{
    setRichText (markupText);
    setTooltip (tooltip);
}
