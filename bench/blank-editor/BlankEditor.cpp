// The host's "no plug-in" processor built as a plug-in: an editor that fills itself with black
// and never repaints, and audio passed through. Hosted like KX Analyser, it shows what the
// window of any JUCE editor costs in a host, with nothing of KX Analyser's in it: bench/editor-cpu
// measures it with --blank-editor, and kxhost opens it like any plug-in, at any size up to
// KX Analyser's largest:
//
//   kxhost editor build/bench/BlankEditor_artefacts/<config>/VST3/BlankEditor.vst3 --size 16000x9000 --report-stalls

#include <host/EmptyProcessor.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new kxhost::EmptyProcessor();
}
