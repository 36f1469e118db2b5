#include "EditorWindow.h"

namespace kxhost
{

EditorWindow::EditorWindow (juce::AudioProcessor& processor, std::function<void()> onClose, LargeEditors largeEditors)
    : juce::DocumentWindow (processor.getName(), juce::Colours::black, juce::DocumentWindow::closeButton),
      onCloseButton (std::move (onClose))
{
    // The window manager's own frame, as a DAW's plug-in windows have; under Xvfb there
    // is none, so the window holds nothing but the editor.
    setUsingNativeTitleBar (true);

    if (auto* editor = processor.createEditorIfNeeded())
    {
        if (largeEditors == LargeEditors::scrolled)
        {
            // The window never grows past the screen, so neither does what it paints.
            viewport = new juce::Viewport();
            viewport->setViewedComponent (editor, true);
            setContentOwned (viewport, false);
            editor->addComponentListener (this);
            componentMovedOrResized (*editor, false, true);
        }
        else
        {
            setContentOwned (editor, true);
        }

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
    if (auto* editor = getEditor())
        editor->removeComponentListener (this);

    clearContentComponent();
}

juce::AudioProcessorEditor* EditorWindow::getEditor() const
{
    if (viewport != nullptr)
        return dynamic_cast<juce::AudioProcessorEditor*> (viewport->getViewedComponent());

    return dynamic_cast<juce::AudioProcessorEditor*> (getContentComponent());
}

void EditorWindow::componentMovedOrResized (juce::Component& editor, bool, bool wasResized)
{
    if (! wasResized || viewport == nullptr)
        return;

    const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
    setContentComponentSize (juce::jmin (editor.getWidth(), screen.getWidth()),
                             juce::jmin (editor.getHeight(), screen.getHeight()));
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
