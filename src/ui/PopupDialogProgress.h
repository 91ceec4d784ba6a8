#pragma once

#include "AnimatedFlower.h"
#include "BasePopupComponent.h"
#include "MyProgress.h"

/** The progress popup of long operations (export, import): a scrolling report text with markup,
    an optional statistics area (MyProgress) with the busy animation beside it, and a "Cancel"
    button. When the operation has ended (setOperationEnded) the statistics stand still and the
    animation stops at once and is hidden.

    Threads: setProgressText, showStatistics, enableCancel and setOperationEnded may be called
    from any thread; they store under `lock` (or in atomics) and trigger an asynchronous update,
    which builds the text and lays out on the message thread. Listener calls and everything
    else: message thread. */
class PopupDialogProgress : public BasePopupComponent, private juce::AsyncUpdater
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void progressCancelled (PopupDialogProgress&) {}
    };

    explicit PopupDialogProgress (bool deleteWhenClosed = false);
    ~PopupDialogProgress() override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    void setProgressText (const juce::String& markup);
    juce::String getProgressText() const;
    void showStatistics (bool shouldShow);
    void enableCancel (bool shouldEnable);
    /** True from the operation's end (the figures freeze there) until a new run starts. */
    void setOperationEnded (bool hasEnded);
    bool hasOperationEnded() const { return operationEnded.load(); }

    MyProgress& getProgress() { return progress; }
    /** Beside the statistics; turns while the operation can still be cancelled and has not
        ended. */
    AnimatedFlower& getAnimation() { return flower; }
    bool isStatisticsShown() const { return statisticsShown.load(); }

    /** The text's laid-out height + 20, at most 0.8 of the parent height. */
    int getPreferredHeight (int textWidth, int parentHeight) const;

    void popupButtonClicked (int buttonId) override;

    static constexpr int cancelId = 0;

protected:
    int getFrameHeight (int frameWidth, int ownerHeight) const override;
    void resizeContent (juce::Rectangle<int> area) override;

private:
    class Content;

    void handleAsyncUpdate() override;

    juce::CriticalSection lock;
    juce::String progressText; // guarded by lock
    std::atomic<bool> statisticsShown { false }, cancelEnabled { true }, operationEnded { false };
    juce::AttributedString text; // message thread copy of progressText
    juce::Viewport viewport;
    std::unique_ptr<Content> content;
    MyProgress progress;
    AnimatedFlower flower;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupDialogProgress)
};
