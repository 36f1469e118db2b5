#include <gtest/gtest.h>
#include <PluginProcessor.h>

TEST (PluginProcessor, Identity)
{
    PluginProcessor processor;
    EXPECT_EQ (processor.getName(), "KX Analyser");
}
