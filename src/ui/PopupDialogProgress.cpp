#include "PopupDialogProgress.h"
#include "BasePopupDialog.h"
#include "MyLookAndFeel.h"

/** Draws the laid-out report text inside the viewport. */
class PopupDialogProgress::Content final : public juce::Component
{
public:
    explicit Content (const juce::AttributedString& textToShow) : shown (textToShow) {}

    void paint (juce::Graphics& g) override
    {
        juce::TextLayout layout;
        layout.createLayout (shown, (float) getWidth());
        layout.draw (g, getLocalBounds().toFloat());
    }

private:
    const juce::AttributedString& shown;
};

PopupDialogProgress::PopupDialogProgress (bool deleteOnClose)
    : BasePopupComponent (deleteOnClose), content (std::make_unique<Content> (text))
{
    viewport.setViewedComponent (content.get(), false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    progress.setComponentID ("progressStatistics");
    flower.setComponentID ("progressAnimation");
    addChildComponent (progress);
    addChildComponent (flower);
    addButton ("Cancel", cancelId);
    getButtonBar().setEscapeId (cancelId);
}

PopupDialogProgress::~PopupDialogProgress()
{
    cancelPendingUpdate();
    viewport.setViewedComponent (nullptr, false);
}

void PopupDialogProgress::setProgressText (const juce::String& markup)
{
    {
        const juce::ScopedLock sl (lock);
        progressText = markup;
    }
    triggerAsyncUpdate();
}

juce::String PopupDialogProgress::getProgressText() const
{
    const juce::ScopedLock sl (lock);
    return progressText;
}

void PopupDialogProgress::showStatistics (bool shouldShow)
{
    statisticsShown = shouldShow;
    triggerAsyncUpdate();
}

void PopupDialogProgress::enableCancel (bool shouldEnable)
{
    cancelEnabled = shouldEnable;
    triggerAsyncUpdate();
}

void PopupDialogProgress::setOperationEnded (bool hasEnded)
{
    // The figures stop where the operation did, not where the next update finds them.
    if (hasEnded)
        progress.finish();
    operationEnded = hasEnded;
    triggerAsyncUpdate();
}

void PopupDialogProgress::handleAsyncUpdate()
{
    text = {};
    MyLookAndFeel::appendMarkup (text,
                                 getProgressText(),
                                 BasePopupDialog::getMessageFont().withHeight (16.0f),
                                 MyLookAndFeel::colourText);
    const auto ended = operationEnded.load();
    progress.setVisible (statisticsShown.load());
    flower.setVisible (statisticsShown.load() && ! ended);
    // The operation runs as long as it can be cancelled; a cancel lets the turn under way end
    // while the operation stops, and its end stops the animation at once.
    const auto running = statisticsShown.load() && cancelEnabled.load() && ! ended;
    if (ended)
    {
        if (flower.isRunning())
            flower.stopAtOnce();
    }
    else if (running && (! flower.isRunning() || flower.isStopRequested()))
        flower.start();
    else if (! running && flower.isRunning())
        flower.stop();
    getButtonBar().setButtonEnabled (cancelId, cancelEnabled.load());
    // The frame follows the text's height; a re-layout through the parent's size is enough.
    resized();
    repaint();
}

int PopupDialogProgress::getPreferredHeight (int textWidth, int parentHeight) const
{
    return juce::jmin (BasePopupDialog::getTextHeight (text, textWidth) + 20,
                       (int) ((float) parentHeight * 0.8f));
}

int PopupDialogProgress::getFrameHeight (int frameWidth, int ownerHeight) const
{
    auto height = getPreferredHeight (frameWidth - 2 * BasePopupDialog::sideMargin, ownerHeight);
    // The statistics need room of their own above the text.
    if (statisticsShown.load())
        height = juce::jmin (juce::jmax (height, 240), (int) ((float) ownerHeight * 0.8f));
    return titleHeight + buttonBarHeight + height;
}

void PopupDialogProgress::resizeContent (juce::Rectangle<int> area)
{
    area.reduce (BasePopupDialog::sideMargin / 2, 0);
    if (statisticsShown.load())
    {
        auto upper = area.removeFromTop (juce::jmin (100, area.getHeight() / 2 - 20));
        flower.setBounds (upper.removeFromRight (upper.getHeight()).reduced (10));
        progress.setBounds (upper);
    }
    area.reduce (BasePopupDialog::sideMargin / 2, 10);
    viewport.setBounds (area);

    const auto width = area.getWidth() - viewport.getScrollBarThickness();
    const auto height = BasePopupDialog::getTextHeight (text, width);
    const auto atEnd =
        viewport.getViewPositionY() + viewport.getViewHeight() >= content->getHeight() - 2;
    content->setSize (width, height);
    // A growing report keeps its newest line in view unless the user scrolled back.
    if (atEnd)
        viewport.setViewPosition (0, juce::jmax (0, height - viewport.getViewHeight()));
}

void PopupDialogProgress::popupButtonClicked (int buttonId)
{
    if (buttonId != cancelId)
        return;
    // The operation decides when the popup closes: it still has to stop and write its report.
    getButtonBar().setButtonEnabled (cancelId, false);
    cancelEnabled = false;
    // A listener may remove itself (or close and delete this popup) while told.
    const juce::Component::BailOutChecker checker (this);
    // GCC 12 takes the list's record of this loop's iterator (a local, unlinked again when the
    // loop ends) for a dangling pointer.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.callChecked (checker, [this] (Listener& l) { l.progressCancelled (*this); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}
