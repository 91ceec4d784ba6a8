#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ViewPortContainer;

/** One entry of a ViewPortContainer's stack: a row, a group of rows or a list. It tells the
    container its height for a width; the container gives it the whole width.
    Threads: message thread only. */
class ViewPortContainerItem : public juce::Component
{
public:
    ViewPortContainerItem() = default;

    /** The height this item wants at the given width. */
    virtual int getPreferredHeight (int width) const = 0;

    /** Asks the container that holds this item to lay its stack out again (after a change of
        height). */
    void heightChanged();

    static constexpr int rowHeight = 20;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewPortContainerItem)
};

/** A scrollable vertical stack of ViewPortContainerItems, each as wide as the view, separated
    where asked by a Separator line. The project inspector clears and fills it on every change of
    the selection.
    Threads: message thread only. */
class ViewPortContainer final : public juce::Component
{
public:
    /** A thin line between two parts of the stack. */
    class Separator final : public ViewPortContainerItem
    {
    public:
        int getPreferredHeight (int) const override { return 9; }
        void paint (juce::Graphics& g) override;
    };

    ViewPortContainer();
    ~ViewPortContainer() override;

    /** Appends the item (owned) and returns it. */
    template <typename ItemType>
    ItemType& add (std::unique_ptr<ItemType> item)
    {
        auto& added = *item;
        addItem (std::move (item));
        return added;
    }
    void addItem (std::unique_ptr<ViewPortContainerItem> item);
    void addSeparator();
    /** Removes and deletes every item. */
    void clear();

    int getNumItems() const noexcept { return items.size(); }
    ViewPortContainerItem* getItem (int index) const noexcept { return items[index]; }

    /** The texts of every label shown in the stack, top to bottom (row labels and values, list
        cells, titles): what a user reads. */
    juce::StringArray getTexts() const;

    void updateLayout();
    void resized() override;

private:
    juce::Viewport viewport;
    juce::Component content;
    juce::OwnedArray<ViewPortContainerItem> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewPortContainer)
};
