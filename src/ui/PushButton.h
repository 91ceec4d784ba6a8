#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's common command button: a rounded rectangle in a set of state colours, an
    optional image, and an attention mode that highlights it or makes it blink.
    Attention modes: 0 none, 1 highlighted (drawn in the highlighted colours), 2 fast blink (a
    phase step every 100 ms), 3 slow blink (every 500 ms). Clicks reach its PushButton::Listener
    as well as the toolkit's Button::Listener.
    Threads: message thread only. */
class PushButton : public juce::Button
{
public:
    /** The colours of the three looks, given together. */
    struct Colours
    {
        juce::Colour background { 0xff4a4a4a }, text { 0xffffffff };
        juce::Colour highlightedBackground { 0xff606060 }, highlightedText { 0xffffffff };
        juce::Colour disabledBackground { 0xff3a3a3a }, disabledText { 0xff808080 };
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void pushButtonClicked (PushButton&) {}
    };

    /** Steps the blink phase 0-5 of its button: by 1 in fast mode, by 3 in slow mode. */
    class BlinkTimer final : public juce::Timer
    {
    public:
        explicit BlinkTimer (PushButton& owner) : button (owner) {}
        void timerCallback() override;

        /** Starts from phase 0 at the given step (3 = slow) and interval. */
        void run (int interval, int step);
        void halt();
        int getPhase() const noexcept { return phase; }

    private:
        PushButton& button;
        int phase = 0, phaseStep = 1;
    };

    static constexpr int fastBlinkMs = 100;
    static constexpr int slowBlinkMs = 500;

    explicit PushButton (const juce::String& buttonText, const juce::String& tooltip = {});
    ~PushButton() override;

    void setColours (const Colours& newColours);

    /** 0 none, 1 highlighted, 2 fast blink, 3 slow blink; other values act as 0. */
    void setAttention (int mode);
    int getAttention() const noexcept { return attention; }
    BlinkTimer& getBlinkTimer() noexcept { return blinkTimer; }

    /** Drawn centred, left of the text when there is one. */
    void setImage (const juce::Image& newImage);

    using juce::Button::addListener;
    using juce::Button::removeListener;
    void addListener (Listener* listener) { pushListeners.add (listener); }
    void removeListener (Listener* listener) { pushListeners.remove (listener); }

    /** The background opacity of a blink phase: 1 at phase 0, else 0.4 on odd and 0.8 on even. */
    static float getBlinkOpacity (int phase);

protected:
    using juce::Button::clicked;
    void clicked (const juce::ModifierKeys&) override;
    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

private:
    Colours colours;
    int attention = 0;
    BlinkTimer blinkTimer { *this };
    juce::Image image;
    juce::ListenerList<Listener> pushListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PushButton)
};
