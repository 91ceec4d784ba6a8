#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The toolkit's drag-and-drop container as the program uses it: drags stay inside the program.
    Nothing is ever handed to other applications as files or text, whatever the description.
    Mix it into the top component of a panel or editor whose lists start drags.
    Threads: message thread only. */
class DragDropHelper_Container : public juce::DragAndDropContainer
{
public:
    DragDropHelper_Container() = default;
    ~DragDropHelper_Container() override = default;

protected:
    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&,
                                               juce::StringArray&,
                                               bool&) override
    {
        return false;
    }
    bool shouldDropTextWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&,
                                              juce::String&) override
    {
        return false;
    }

private:
    JUCE_DECLARE_NON_COPYABLE (DragDropHelper_Container)
};
