/*
 * Makes the tree a single Tab stop that draws the accent outline while it or any child has focus,
 * and selects the first row when Tab arrives with nothing selected.
 */
#include "KeyboardTree.h"
#include "MyLookAndFeel.h"

KeyboardTree::KeyboardTree() { getViewport()->setWantsKeyboardFocus (false); }

void KeyboardTree::paintOverChildren (juce::Graphics& g)
{
    juce::TreeView::paintOverChildren (g);
    if (hasKeyboardFocus (true))
        MyLookAndFeel::drawFocusOutline (g, getLocalBounds());
}

void KeyboardTree::focusGained (FocusChangeType cause)
{
    if (cause == focusChangedByTabKey && getNumSelectedItems() == 0)
        moveSelectedRow (0);
    repaint();
}

void KeyboardTree::focusLost (FocusChangeType) { repaint(); }
