#pragma once

#include "import/ImportSessionList.h"
#include <juce_gui_basics/juce_gui_basics.h>

class SessionSelectorPopup;

/** The "Session:" field of the Import head: an editable text with the session name of the next
    run, and a popup tree of the past sessions grouped by date ("Today", "Last 7 days", year /
    month / day) with the offered default name in orange. The sessions are the engine's
    ImportSessionList, read from "sessions.xml" once at construction.

    The popup lies over the main window's content (the popup manager's owner; the top-level
    component where there is none) and follows its moves and resizes.
    Threads: message thread only. */
class SessionSelectorComponent final : public juce::Component,
                                       public juce::ComponentListener,
                                       private juce::Label::Listener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        /** The session name changed (typed, picked or a fresh default). */
        virtual void sessionSelectionChanged (SessionSelectorComponent&) {}
    };

    SessionSelectorComponent();
    ~SessionSelectorComponent() override;

    /** Re-reads "sessions.xml" from the Project Library. */
    void loadSessions();

    /** The field's current text, also while it is being edited. */
    juce::String getSessionName() const;
    /** Sets the text when it differs; the change is announced asynchronously, as if typed. */
    void setSessionName (const juce::String& name);
    /** True when the text is the default name offered for the next run. */
    bool isNewSession() const;
    /** Offers a fresh default name and puts it in the field. */
    void createDefaultSessionName();
    /** Records the field's name as used now and rewrites "sessions.xml". */
    void saveCurrentSession();
    bool isSessionNameInUse (const juce::String& name) const;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Opens the tree of sessions below the field (a click on the field's arrow does it). */
    void showPopup();
    void hidePopup();
    bool isPopupShown() const;
    /** The popup, or nullptr before it was first opened. */
    SessionSelectorPopup* getPopup() const { return popup.get(); }
    juce::Label& getLabel() { return label; }
    const ImportSessionList& getSessionList() const { return sessions; }
    /** The groups of the popup at `now`; offers a default name first when there is none. */
    std::unique_ptr<ImportSessionList::Node> buildSessionTree (juce::Time now);

    /** The popup's content rectangle in its host's coordinates. */
    juce::Rectangle<int> getPopupContentBounds() const;

    juce::Button& getArrowButton() { return arrowButton; }

    void resized() override;
    void
    componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    static constexpr int arrowWidth = 22;
    static constexpr int popupSize = 300;

private:
    /** The arrow at the field's right end that opens and closes the popup. */
    class ArrowButton final : public juce::Button
    {
    public:
        ArrowButton() : juce::Button ("sessionArrow") {}
        void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;
    };

    void labelTextChanged (juce::Label* labelThatHasChanged) override;
    juce::Component* getPopupHost();
    void layoutPopup();

    juce::ListenerList<Listener> listeners;
    juce::Label label;
    ArrowButton arrowButton;
    std::unique_ptr<SessionSelectorPopup> popup;
    juce::Component::SafePointer<juce::Component> registeredHost;
    ImportSessionList sessions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SessionSelectorComponent)
};

/** The tree of sessions shown by the selector. It covers its host so that a press outside its
    content rectangle closes it; only the content rectangle is drawn.
    Threads: message thread only. */
class SessionSelectorPopup final : public juce::Component
{
public:
    /** A group ("Today", a year, a month, a day) or a session of the tree. */
    class TVItem final : public juce::TreeViewItem
    {
    public:
        TVItem (SessionSelectorPopup& owner, const ImportSessionList::Node& node);

        bool mightContainSubItems() override { return ! isSession(); }
        int getItemHeight() const override { return 20; }
        juce::String getUniqueName() const override;
        void paintItem (juce::Graphics& g, int width, int height) override;
        void itemClicked (const juce::MouseEvent& e) override;
        void itemSelectionChanged (bool isNowSelected) override;

        bool isSession() const { return hasSession; }
        bool isDefault() const { return defaultItem; }
        /** The group's caption or the session's name. */
        const juce::String& getCaption() const { return caption; }
        juce::Time getDate() const { return date; }

    private:
        SessionSelectorPopup& popup;
        juce::String caption;
        juce::Time date;
        bool hasSession;
        bool defaultItem;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TVItem)
    };

    explicit SessionSelectorPopup (SessionSelectorComponent& selector);
    ~SessionSelectorPopup() override;

    /** Rebuilds the tree from the selector's sessions at `now` and selects the item of the
        field's name, opening its groups. */
    void rebuildTree (juce::Time now = juce::Time::getCurrentTime());
    void setContentBounds (juce::Rectangle<int> bounds);
    juce::Rectangle<int> getContentBounds() const { return contentBounds; }

    juce::TreeView& getTree() { return tree; }
    TVItem* getRootItem() const { return root.get(); }

    /** A session item was selected by the user. */
    void sessionPicked (const juce::String& name);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void addItems (TVItem& parent, const ImportSessionList::Node& node);

    SessionSelectorComponent& selector;
    juce::Rectangle<int> contentBounds;
    juce::TreeView tree;
    std::unique_ptr<TVItem> root;
    bool building = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SessionSelectorPopup)
};
