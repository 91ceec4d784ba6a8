#include "BasePopupComponent.h"
#include "MyLookAndFeel.h"
#include "PopupManager.h"

BasePopupComponent::BasePopupComponent (bool shouldDeleteWhenClosed)
    : deleteWhenClosed (shouldDeleteWhenClosed), buttonBar (std::make_unique<DlgButtonBar> (*this))
{
    setWantsKeyboardFocus (true);
    addAndMakeVisible (*buttonBar);

    if (auto* manager = PopupManager::getInstance())
    {
        auto& owner = manager->getOwner();
        owner.addChildComponent (this);
        owner.addComponentListener (this);
        watchedOwner = &owner;
        if (deleteWhenClosed)
            manager->adoptPopup (this);
    }
}

BasePopupComponent::~BasePopupComponent()
{
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
    if (watchedOwner != nullptr)
        watchedOwner->removeComponentListener (this);
    if (auto* manager = PopupManager::getInstance())
        manager->popupDeleted (this);
    // The bar is a key listener of this component: it goes before the component it listens to.
    removeChildComponent (buttonBar.get());
    buttonBar = nullptr;
}

void BasePopupComponent::setTitleText (const juce::String& newTitle)
{
    title = newTitle;
    repaint();
}

juce::Button* BasePopupComponent::addButton (const juce::String& text, int id)
{
    return buttonBar->addButton (text, id);
}

juce::ToggleButton*
BasePopupComponent::addToggle (const juce::String& text, int id, int controlledId)
{
    return buttonBar->addToggle (text, id, controlledId);
}

void BasePopupComponent::popupButtonClicked (int buttonId) { closePopup (buttonId); }

void BasePopupComponent::closePopup (int buttonId)
{
    chosenId = buttonId;
    if (auto* manager = PopupManager::getInstance())
    {
        manager->close (*this); // may delete this
        return;
    }
    if (isCurrentlyModal (false))
        exitModalState (chosenId);
    setVisible (false);
}

int BasePopupComponent::runModal()
{
    JUCE_ASSERT_MESSAGE_THREAD
    chosenId = buttonBar->getEscapeId();

    // A quit request ends every modal loop at once; running another would return at once too and
    // leave a caller that asks again spinning, so the popup answers "dismissed" instead.
    auto* messageManager = juce::MessageManager::getInstance();
    if (! messageManager->isThisTheMessageThread() || messageManager->hasStopMessageBeenSent())
    {
        const auto dismissed = chosenId;
        closePopup (dismissed); // may delete this
        return dismissed;
    }

    juce::Component::SafePointer<BasePopupComponent> self (this);
    int result = chosenId;
#if JUCE_MODAL_LOOPS_PERMITTED
    // Only a popup on screen can take the keyboard focus (not so in a window that is not shown);
    // one that has it already keeps it where it is.
    takeFocus();
    enterModalState (false);
    result = runModalLoop();
#else
    jassertfalse; // the synchronous dialogs need the toolkit's modal loops
#endif
    if (self == nullptr)
        return result;
    const auto chosen = chosenId;
    if (isVisible())         // the loop was broken off (quit) without a button
        closePopup (chosen); // may delete this
    return chosen;
}

void BasePopupComponent::runModalAsync (std::function<void (int)> done)
{
    JUCE_ASSERT_MESSAGE_THREAD
    chosenId = buttonBar->getEscapeId();
    takeFocus();
    enterModalState (false, juce::ModalCallbackFunction::create ([done] (int result) {
                         if (done != nullptr)
                             done (result);
                     }));
}

void BasePopupComponent::takeFocus()
{
    if (! isShowing() || hasKeyboardFocus (true))
        return;
    if (auto* button = buttonBar->getFocusTarget())
        button->grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

int BasePopupComponent::getFrameHeight (int, int ownerHeight) const
{
    return juce::roundToInt ((float) ownerHeight * sizeRatio);
}

juce::Rectangle<int> BasePopupComponent::getFrameBounds() const
{
    auto area = getLocalBounds();
    auto width =
        juce::jmin (area.getWidth(), juce::roundToInt ((float) area.getWidth() * sizeRatio));
    // Before the first layout, or in a tiny window, the area can be shorter than the smallest
    // frame (title and buttons); the area then limits the frame.
    const auto minHeight = titleHeight + buttonBarHeight;
    const auto wanted = getFrameHeight (width, area.getHeight());
    auto height = wanted < minHeight ? minHeight : juce::jmin (wanted, area.getHeight());
    return area.withSizeKeepingCentre (width, height);
}

void BasePopupComponent::paint (juce::Graphics& g)
{
    auto frame = getFrameBounds();
    auto frameF = frame.toFloat();

    // The surround is dimmed so the popup reads as modal while the window stays visible behind.
    juce::Path surround;
    surround.addRectangle (getLocalBounds().toFloat());
    surround.addRoundedRectangle (frameF, 6.0f);
    surround.setUsingNonZeroWinding (false);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillPath (surround);

    g.setColour (MyLookAndFeel::colourPopup);
    g.fillRoundedRectangle (frameF, 6.0f);

    auto strip = frameF.withHeight ((float) titleHeight);
    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path frameShape;
        frameShape.addRoundedRectangle (frameF, 6.0f);
        g.reduceClipRegion (frameShape);
        g.setGradientFill (juce::ColourGradient (MyLookAndFeel::colourAccent.withAlpha (0.45f),
                                                 strip.getX(),
                                                 strip.getY(),
                                                 MyLookAndFeel::colourAccent.withAlpha (0.0f),
                                                 strip.getRight(),
                                                 strip.getY(),
                                                 false));
        g.fillRect (strip);
        g.setColour (MyLookAndFeel::colourAccent);
        g.fillRect (strip.withTop (strip.getBottom() - 2.0f));
    }
    g.setColour (MyLookAndFeel::colourAccent);
    g.drawRoundedRectangle (frameF.reduced (0.75f), 6.0f, 1.5f);

    g.setColour (MyLookAndFeel::colourText);
    g.setFont (MyLookAndFeel::getEmbeddedFont (1, 28.0f));
    g.drawFittedText (title,
                      frame.getX() + 40,
                      frame.getY(),
                      frame.getWidth() - 48,
                      titleHeight,
                      juce::Justification::centredLeft,
                      1);
}

void BasePopupComponent::resized()
{
    auto frame = getFrameBounds();
    buttonBar->setBounds (frame.removeFromBottom (buttonBarHeight).reduced (10, 0));
    frame.removeFromTop (titleHeight);
    resizeContent (frame);
}

void BasePopupComponent::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (wasResized && &component == watchedOwner.getComponent()
        && getParentComponent() == &component)
        setBounds (component.getLocalBounds());
}
