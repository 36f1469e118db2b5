#include "EditorWindow.h"

namespace kxhost
{

EditorWindow::EditorWindow (juce::AudioProcessor& processor, std::function<void()> onClose)
    : juce::DocumentWindow (processor.getName(), juce::Colours::black, juce::DocumentWindow::closeButton),
      onCloseButton (std::move (onClose))
{
    // The window manager's own frame, as a DAW's plug-in windows have; under Xvfb there
    // is none, so the window holds nothing but the editor.
    setUsingNativeTitleBar (true);

    if (auto* editor = processor.createEditorIfNeeded())
    {
        setContentOwned (editor, true);
        setResizable (editor->isResizable(), false);
    }
    else
    {
        setSize (320, 80);
    }

    keepOnScreen();
    setVisible (true);
}

EditorWindow::~EditorWindow()
{
    clearContentComponent();
}

juce::AudioProcessorEditor* EditorWindow::getEditor() const
{
    return dynamic_cast<juce::AudioProcessorEditor*> (getContentComponent());
}

void EditorWindow::setEditorSize (int width, int height)
{
    if (auto* editor = getEditor())
    {
        editor->setSize (width, height);
        keepOnScreen();
    }
}

void EditorWindow::keepOnScreen()
{
    // Where it can be seen and captured whole.
    centreWithSize (getWidth(), getHeight());
    setTopLeftPosition (juce::jmax (0, getX()), juce::jmax (0, getY()));
}

void EditorWindow::closeButtonPressed()
{
    if (onCloseButton != nullptr)
        onCloseButton();
}

} // namespace kxhost
