/*
 * Turns the visible on-screen component tree into text and keeps a file in step with it.
 * describeDesktop walks each visible desktop component depth first through describe, which writes
 * one tab-separated line per component and then visits its visible children; describeState
 * supplies the last field. A 100 ms timer calls writeIfChanged, which rewrites the file only when
 * the text differs from the last successful write.
 */
#include "ComponentTreeWriter.h"
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace
{
// typeid on a polymorphic reference names the dynamic type, so subclasses show up under their own
// names. __cxa_demangle returns a malloc'd buffer, freed with std::free (free of null does
// nothing). When demangling fails, the mangled name is used.
juce::String demangledClassName (const juce::Component& component)
{
    const char* mangled = typeid (component).name();
    int status = 0;
    char* readable = abi::__cxa_demangle (mangled, nullptr, nullptr, &status);
    juce::String name (status == 0 && readable != nullptr ? readable : mangled);
    std::free (readable);
    return name;
}

// Each tab, CR or LF becomes one space, so a name can neither split a field nor start a new line.
juce::String oneLine (const juce::String& text) { return text.replaceCharacters ("\t\r\n", "   "); }

juce::String describeState (const juce::Component& component)
{
    juce::StringArray state;
    if (auto* button = dynamic_cast<const juce::Button*> (&component))
        if (button->getToggleState())
            state.add ("on");
    if (component.isMouseOver (true))
        state.add ("hover");
    if (component.hasKeyboardFocus (false))
        state.add ("focused");
    if (! component.isEnabled())
        state.add ("disabled");
    // A tree's row says whether it is selected.
    if (auto* tree = component.findParentComponentOfClass<juce::TreeView>();
        tree != nullptr && component.getParentComponent() != nullptr
        && demangledClassName (component) == "juce::TreeView::ItemComponent")
        if (auto* item = tree->getItemAt (
                tree->getLocalPoint (&component, juce::Point<int> (0, component.getHeight() / 2))
                    .y);
            item != nullptr && item->isSelected())
            state.add ("selected");
    if (component.isOnDesktop())
        if (auto* peer = component.getPeer())
            state.add (
                "window="
                + juce::String ((juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle()));
    return state.joinIntoString (" ");
}

void describe (const juce::Component& component, int depth, juce::String& out)
{
    auto bounds = component.getScreenBounds();
    juce::StringArray fields { juce::String (depth),
                               demangledClassName (component),
                               juce::String (bounds.getX()),
                               juce::String (bounds.getY()),
                               juce::String (bounds.getWidth()),
                               juce::String (bounds.getHeight()),
                               oneLine (component.getName()),
                               oneLine (component.getComponentID()),
                               describeState (component) };
    out << fields.joinIntoString ("\t") << "\n";

    // Hidden children are skipped along with their whole subtree.
    for (auto* child : component.getChildren())
        if (child->isVisible())
            describe (*child, depth + 1, out);
}
} // namespace

ComponentTreeWriter::ComponentTreeWriter (const juce::File& targetFile) : target (targetFile)
{
    startTimer (100);
}

ComponentTreeWriter::~ComponentTreeWriter() { stopTimer(); }

juce::String ComponentTreeWriter::describeDesktop()
{
    juce::String out;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* component = desktop.getComponent (i);
            component != nullptr && component->isVisible())
            describe (*component, 0, out);
    return out;
}

bool ComponentTreeWriter::writeIfChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto text = describeDesktop();
    // The write is skipped only when the text is unchanged and the previous write succeeded, so a
    // failed write is tried again on the next tick even with the same text.
    if (text == lastWritten && ! lastWriteFailed)
        return true;

    // Readers poll the file: they must never see it half written.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    lastWriteFailed = ! (temp.getFile().appendText (text, false, false, "\n")
                         && temp.overwriteTargetFileWithTemporary());
    if (! lastWriteFailed)
        lastWritten = text;
    return ! lastWriteFailed;
}

void ComponentTreeWriter::timerCallback() { writeIfChanged(); }
