#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <kx/audio/BlockReceiver.h>
#include <kx/rendering/OnScreenArea.h>
#include <qv/GlobalMessagesSystem.h>

#include "PendingRecordings.h"
#include "SampleHistory.h"
#include "SnapshotsManager.h"
#include "SpectrumAverager.h"

#include <atomic>
#include <functional>
#include <vector>

//==============================================================================
/**
    The editor's snapshot recorder and snapshot overlay.

    Recording: the record message (GlobalMessageId::recordingToggled) starts or stops a
    recording. While it runs, the audio thread hands every block to pushBuffer(), which
    keeps the newest 16384 samples of the channels' mean; every 40 ms a Hann-windowed
    spectrum of them is folded into a running mean, drawn as a live curve. Until 16384
    samples have been recorded a spectrum covers only those, weighed by their share, so a
    short recording is stored at its level; a spectrum spoilt by a non-finite sample is
    left out. The stop turns the mean into a curve of at most 256 points, handed to the
    processor's PendingRecordings, which store it as a snapshot at once, or as soon as the
    snapshot file is free; one stopped before its first spectrum gets one of what it holds.

    Overlay: while idle it draws the curve of every loaded snapshot, then those of the
    recordings still waiting for the file, in their recording colours. It keeps its own
    list of the snapshots, filled by the store's listener calls, so painting never waits
    for the store; the curves are drawn into an image that is redrawn only when the
    snapshots, the waiting recordings, the size or the curve settings change.

    Everything but pushBuffer() runs on the message thread.
*/
class SnapshotsComponent  : public juce::Component,
                            public kx::BlockReceiver,
                            public qv::GlobalMessagesSystem::Listener,
                            private juce::Timer,
                            private SnapshotsManager::Listener,
                            private PendingRecordings::Listener
{
public:
    //==============================================================================
    /** Registers with the message bus, the snapshot store and the processor's pending
        recordings, which stopped recordings go to and which must outlive this; starts
        idle, with no tilt and a 96 dB range until its owner sets them, and no sample rate
        until it is prepared.
    */
    explicit SnapshotsComponent (PendingRecordings&);

    /** Stops the timer and leaves the bus, the store and the pending recordings. A running
        recording ends without a snapshot. The processor must no longer call pushBuffer().
    */
    ~SnapshotsComponent() override;

    //==============================================================================
    /** Audio thread. While recording, appends the mean of the block's channels to the
        recording; otherwise returns at once. Never allocates; holds the recording lock
        only for the copy.
    */
    void pushBuffer (const juce::AudioBuffer<float>& block) noexcept override;

    /** Takes the rate of the audio that pushBuffer() receives, which places the spectrum's
        bins on the frequency axis; nothing to allocate, as the recording's history is
        allocated with the component and takes blocks of any shape. Any thread but the
        audio thread (the processor calls it when it is prepared or registers the recorder).
    */
    void prepare (const kx::BlockFormat& format) override  { sampleRate.store (format.sampleRate); }

    /** Any thread. True from the start of a recording to its stop. */
    bool isRecording() const noexcept       { return recordingState.load (std::memory_order_acquire) == 1; }

    /** The tilt (dB at 20 Hz, its negative at 20 kHz) and the level range (dB below 0 dB)
        that the live curve and the snapshots are drawn with. Message thread; repaints.
    */
    void setCurveSettings (double tiltDb, double rangeDb);

    /** Called on the message thread right after a recording starts or stops, so that a
        Record/Stop caption can follow this recorder's own state.
    */
    std::function<void()> onRecordingStateChange;

    /** Called on the message thread when a stopped recording of this processor could not
        be stored at once, with a title and the store's reason in plain words: it will be
        stored as soon as the snapshot file is free, or, when it cannot be stored at all,
        it is gone. Either way the user must be told. Also called with the store's own
        failures, such as the snapshots of a restored state that could not be loaded.
    */
    std::function<void (const juce::String& title, const juce::String& reason)> onStoreFailure;

    //==============================================================================
    /** Starts a recording when idle and stops it when recording, on the record id;
        ignores every other id.
    */
    void messageReceived (int id) override;

    /** Folds one spectrum of the newest samples into the mean and repaints. Called by
        the 40 ms timer while recording; tests may call it directly.
    */
    void timerCallback() override;

    /** Whether the 40 ms timer folds in the spectra of a recording (the default). When
        off, only direct timerCallback() calls do, so a test knows exactly how many
        spectra the mean holds. Message thread.
    */
    void setTimerDrivesRecording (bool shouldDrive);

    /** The number of spectra in the current or last recording's mean. */
    int getNumAveragedFrames() const noexcept   { return averager.getNumFrames(); }

    /** Colour of the current or last recording. */
    juce::Colour getRecordingColour() const noexcept   { return recordingColour; }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

    /** Frame size of the recorder's spectra: the newest 2^14 samples. */
    static constexpr int fftOrder = 14;
    static constexpr int fftSize = 1 << fftOrder;

    /** The colours a recording may get, one picked at random at its start. */
    static const juce::Colour recordingColours[8];

private:
    //==============================================================================
    void startRecording();
    void stopRecording();
    void addNewestFrame();
    void strokeCurve (juce::Graphics&, const juce::Path&, juce::Colour) const;
    void drawOverlay (juce::Graphics&, float width, float height) const;
    void drawStoredCurve (juce::Graphics&, const juce::Array<juce::Point<int>>&, juce::Colour,
                          float width, float height) const;
    void overlayChanged();

    void snapshotAdded (Snapshot*) override;
    void snapshotChanged (Snapshot*) override;
    void snapshotRemoved (Snapshot*) override;
    void storeFailed (const juce::String& title, const juce::String& reason) override;

    void pendingRecordingsChanged() override;
    void recordingNotice (const juce::String& title, const juce::String& reason) override;

    //==============================================================================
    std::atomic<int> recordingState { 0 };   // 0 idle, 1 recording; read by the audio thread
    SampleHistory recordedSamples { fftSize };
    juce::CriticalSection recordingLock;      // guards recordedSamples

    std::atomic<double> sampleRate { 0.0 };
    double tilt = 0.0, range = 96.0;
    SpectrumAverager averager { fftOrder };
    std::vector<float> frame;
    juce::Colour recordingColour { juce::Colours::transparentBlack };
    bool timerDrivesRecording = true;

    PendingRecordings& pendingRecordings;
    std::vector<Snapshot::Ptr> overlaySnapshots;   // the store's, in load order, as its listener calls told
    juce::Image overlayImage;                      // the overlay as last drawn; invalid when out of date
    kx::OnScreenTracker onScreenTracker;           // the live curve repaints only what is on a screen

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapshotsComponent)
};
