#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

/** The About box of the Support panel: the maker's logo (a click opens the maker's web site), the
    version line "Version 2.0.034" and the credits roll.
    Threads: message thread only. */
class AboutBox final : public juce::Component
{
public:
    /** The maker's logo, drawn; a click calls onClick. */
    class Logos final : public juce::Component
    {
    public:
        Logos();
        std::function<void()> onClick;
        void paint (juce::Graphics& g) override;
        void mouseUp (const juce::MouseEvent& e) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Logos)
    };

    /** A timed script of steps, shown one after another and started again after the last:
        "Powered by" with the badges of the libraries, then "Credits", then one contributor a
        step with a line of thanks. */
    class Credits final : public juce::Component, private juce::Timer
    {
    public:
        struct Step
        {
            juce::String heading;
            juce::String line;
            bool showBadges = false;
            int durationMs = 1000;
        };

        Credits();
        ~Credits() override;

        static const std::vector<Step>& getScript();

        /** From the first step; stop() holds the roll where it is. */
        void start();
        void stop();
        bool isRunning() const { return isTimerRunning(); }
        int getStepIndex() const { return step; }
        /** The next step, as its timer would show it. */
        void advanceStep();

        void paint (juce::Graphics& g) override;

    private:
        void timerCallback() override { advanceStep(); }
        void drawBadges (juce::Graphics& g, juce::Rectangle<float> area) const;

        int step = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Credits)
    };

    /** `openHomePage` is called when the logo is clicked. */
    explicit AboutBox (std::function<void()> openHomePage);

    /** "Version " and the application's version. */
    static juce::String getVersionText();

    Logos& getLogos() { return logos; }
    Credits& getCredits() { return credits; }
    const juce::Label& getVersionLabel() const { return versionLabel; }

    void resized() override;

private:
    Logos logos;
    juce::Label versionLabel;
    Credits credits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutBox)
};
