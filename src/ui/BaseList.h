#pragma once

#include "DragDropHelper_Source.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** A scrolling list of item components of one height, with a single selection. Items are owned
    by the list; a click on an item (outside its own buttons) selects it, the up and down keys
    move the selection, and a drag of the selected item starts a drag when the listener gives a
    description (through the DragDropHelper_Container above the list).
    Threads: message thread only. */
class BaseList : public juce::Component
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void listSelectionChanged (BaseList&, int /*selectedIndex*/) {}
        /** An item's check box was clicked by the user. */
        virtual void listItemCheckChanged (BaseList&, int /*index*/, bool /*checked*/) {}
        /** What a drag of the item carries; a void var starts no drag. */
        virtual juce::var getListDragDescription (BaseList&, int /*index*/) { return {}; }
    };

    explicit BaseList (int rowHeight = 24);
    ~BaseList() override;

    /** Takes ownership and appends. */
    void addItem (juce::Component* item);
    void clearItems();
    int getNumItems() const noexcept { return items.size(); }
    juce::Component* getItem (int index) const noexcept { return items[index]; }
    /** The index of an item component or of a component inside one, else -1. */
    int getIndexOf (const juce::Component* itemOrChild) const;

    /** -1 clears the selection; out-of-range indices are ignored. Listeners hear of a change. */
    void setSelectedIndex (int index);
    int getSelectedIndex() const noexcept { return selected; }

    int getRowHeight() const noexcept { return rowHeight; }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    /** Called by an item whose check box the user clicked. */
    void itemCheckChanged (const juce::Component& item, bool checked);

    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    struct Content final : public juce::Component
    {
        explicit Content (BaseList& list) : owner (list) {}
        void paint (juce::Graphics&) override;
        BaseList& owner;
    };

    void layoutItems();

    int rowHeight;
    int selected = -1;
    bool dragStarted = false;
    juce::OwnedArray<juce::Component> items;
    Content content { *this };
    juce::Viewport viewport;
    DragDropHelper_Source dragSource { *this };
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseList)
};
