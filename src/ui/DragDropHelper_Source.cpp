/*
 * Starts a drag from the wrapped component through the nearest DragDropHelper_Container above it,
 * whose overrides keep every drag inside the program.
 */
#include "DragDropHelper_Source.h"

#include "DragDropHelper_Container.h"

bool DragDropHelper_Source::startDrag (const juce::var& description, const juce::ScaledImage& image)
{
    if (description.isVoid() || description.toString().isEmpty())
        return false;
    // A plain toolkit container above the source fails this cast, so no drag starts there.
    auto* container = dynamic_cast<DragDropHelper_Container*> (
        juce::DragAndDropContainer::findParentDragContainerFor (&source));
    if (container == nullptr || container->isDragAndDropActive())
        return false;
    container->startDragging (description, &source, image, false);
    return container->isDragAndDropActive();
}
