#pragma once

#include <juce_core/juce_core.h>

namespace kxtest
{

/**
    Points HOME and XDG_CONFIG_HOME at a fresh temporary folder for its lifetime, so a
    test never reads or writes the user's own files; restores both and deletes the
    folder when it goes. Child processes started meanwhile inherit the temporary home.
*/
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    const juce::File& getFolder() const noexcept   { return folder; }

private:
    struct SavedVariable
    {
        const char* name;
        bool wasSet;
        std::string value;
    };

    juce::File folder;
    std::vector<SavedVariable> saved;

    JUCE_DECLARE_NON_COPYABLE (TemporaryHome)
};

} // namespace kxtest
