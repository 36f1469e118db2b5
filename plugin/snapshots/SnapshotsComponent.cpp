#include "SnapshotsComponent.h"
#include "SnapshotCurve.h"

#include <kx/lookandfeel/Colours.h>
#include <kx/analysis/SpectrumAnalyser.h>
#include <qv/GlobalMessageId.h>

#include <algorithm>

const juce::Colour SnapshotsComponent::recordingColours[8]
{
    kx::Colours::red,
    kx::Colours::orange,
    kx::Colours::yellow,
    kx::Colours::green,
    kx::Colours::cyan,
    kx::Colours::skyBlue,
    kx::Colours::purple,
    kx::Colours::pink
};

//==============================================================================
SnapshotsComponent::SnapshotsComponent (PendingRecordings& pendingRecordingsToUse)
    : frame ((size_t) fftSize, 0.0f),
      pendingRecordings (pendingRecordingsToUse),
      overlaySnapshots (SnapshotsManager::getInstance()->addListener (this))
{
    pendingRecordings.addListener (this);
}

SnapshotsComponent::~SnapshotsComponent()
{
    stopTimer();
    pendingRecordings.removeListener (this);
    SnapshotsManager::getInstance()->removeListener (this);
}

//==============================================================================
void SnapshotsComponent::pushBuffer (const juce::AudioBuffer<float>& block) noexcept
{
    if (recordingState.load (std::memory_order_acquire) != 1)
        return;

    // The history is four times the size of a first-level cache: its lines are fetched
    // before the lock, not while holding it.
    recordedSamples.prefetchNextRun (block.getNumSamples());

    const juce::ScopedLock sl (recordingLock);
    recordedSamples.pushMeanOfChannels (block);
}

void SnapshotsComponent::setCurveSettings (double tiltDb, double rangeDb)
{
    tilt = tiltDb;
    range = rangeDb;
    overlayChanged();
}

void SnapshotsComponent::messageReceived (int id)
{
    if (id != GlobalMessageId::recordingToggled)
        return;

    if (isRecording())
        stopRecording();
    else
        startRecording();

    if (onRecordingStateChange != nullptr)
        onRecordingStateChange();
}

void SnapshotsComponent::startRecording()
{
    averager.reset();

    {
        // A block that saw the previous recording running may still be appending.
        const juce::ScopedLock sl (recordingLock);
        recordedSamples.clear();
    }

    recordingColour = recordingColours[juce::Random().nextInt (juce::numElementsInArray (recordingColours))];
    recordingState.store (1, std::memory_order_release);

    if (timerDrivesRecording)
        startTimer (40);

    repaint();
}

void SnapshotsComponent::stopRecording()
{
    recordingState.store (0, std::memory_order_release);
    stopTimer();

    // A recording stopped before its first spectrum (a quick double-click) is measured
    // on what it holds, at its level.
    if (averager.getNumFrames() == 0)
        addNewestFrame();

    // The points exist before the snapshot does, so it is stored whole in one write. The
    // processor keeps the recording until the file takes it, and this hears what became
    // of it (recordingNotice).
    pendingRecordings.store (recordingColour, SnapshotCurve::createPoints (averager.getMean(), fftSize, sampleRate.load()));

    repaint();
}

void SnapshotsComponent::timerCallback()
{
    if (! isRecording())
    {
        stopTimer();
        return;
    }

    addNewestFrame();

    // The live curve changes all along; of a window larger than the screen only the part
    // on a screen can be seen.
    const auto onScreen = onScreenTracker.update (*this);

    if (! onScreen.isEmpty())
        repaint (onScreen);
}

void SnapshotsComponent::addNewestFrame()
{
    int numRecorded = 0;

    {
        const juce::ScopedLock sl (recordingLock);
        recordedSamples.copyNewest (frame.data());
        numRecorded = recordedSamples.getNumStored();
    }

    // Until the history is full, only the samples recorded so far count; a frame with a
    // non-finite sample is left out, so the mean and the live curve survive it.
    averager.addFrame (frame.data(), numRecorded);
}

void SnapshotsComponent::setTimerDrivesRecording (bool shouldDrive)
{
    timerDrivesRecording = shouldDrive;

    if (! shouldDrive)
        stopTimer();
    else if (isRecording())
        startTimer (40);
}

//==============================================================================
void SnapshotsComponent::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    if (isRecording())
    {
        // Corners are rounded in pixels, by about one point spacing, as the analysers round
        // theirs: rounding the unit-square curve would cut every corner at its segments'
        // midpoints and flatten a narrow peak by tens of dB.
        auto curve = SnapshotCurve::createLiveCurve (averager.getMean(), fftSize, sampleRate.load(), tilt, range);
        curve.applyTransform (juce::AffineTransform::scale (width, height));
        curve = curve.createPathWithRoundedCorners (width / (float) SnapshotCurve::numPoints);

        strokeCurve (g, curve, recordingColour);
        return;
    }

    if (overlaySnapshots.empty() && pendingRecordings.isEmpty())
        return;

    // Drawn at the screen's pixel density, so the cached curves stay as sharp as drawn ones,
    // up to the analysers' own cap: a huge window's overlay is drawn smaller and stretched.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto physicalWidth = juce::roundToInt (width * scale), physicalHeight = juce::roundToInt (height * scale);
    const auto imageSize = kx::SpectrumAnalyser::getRenderSize (physicalWidth, physicalHeight);
    const auto imageWidth = imageSize.getWidth(), imageHeight = imageSize.getHeight();

    if (imageWidth <= 0 || imageHeight <= 0)
        return;

    if (! overlayImage.isValid() || overlayImage.getWidth() != imageWidth || overlayImage.getHeight() != imageHeight)
    {
        overlayImage = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true);
        juce::Graphics imageGraphics (overlayImage);

        // A capped image holds the curves at its own size, their lines as wide in its
        // pixels as the analysers' are in theirs: scaled down, they would fade away.
        if (imageWidth != physicalWidth || imageHeight != physicalHeight)
        {
            drawOverlay (imageGraphics, (float) imageWidth, (float) imageHeight);
        }
        else
        {
            imageGraphics.addTransform (juce::AffineTransform::scale ((float) imageWidth / width, (float) imageHeight / height));
            drawOverlay (imageGraphics, width, height);
        }
    }

    g.drawImage (overlayImage, getLocalBounds().toFloat());
}

void SnapshotsComponent::drawOverlay (juce::Graphics& g, float width, float height) const
{
    for (const auto& snapshot : overlaySnapshots)
        drawStoredCurve (g, snapshot->getPoints(), snapshot->getColour(), width, height);

    // Recordings waiting for the file are drawn as the snapshots they will become, after
    // those stored before them.
    for (const auto& recording : pendingRecordings.getRecordings())
        drawStoredCurve (g, recording.points, recording.colour, width, height);
}

void SnapshotsComponent::drawStoredCurve (juce::Graphics& g, const juce::Array<juce::Point<int>>& points,
                                          juce::Colour colour, float width, float height) const
{
    if (points.isEmpty())
        return;

    juce::Path curve;
    curve.preallocateSpace (3 * points.size());

    for (int i = 0; i < points.size(); ++i)
    {
        const auto position = SnapshotCurve::getDisplayPosition (points.getReference (i), width, height, tilt, range);

        if (i == 0)
            curve.startNewSubPath (position);
        else
            curve.lineTo (position);
    }

    strokeCurve (g, curve.createPathWithRoundedCorners (width / (float) points.size()), colour);
}

void SnapshotsComponent::resized()
{
    overlayImage = {};
}

void SnapshotsComponent::overlayChanged()
{
    overlayImage = {};
    repaint();
}

void SnapshotsComponent::snapshotAdded (Snapshot* snapshot)
{
    overlaySnapshots.emplace_back (snapshot);
    overlayChanged();
}

void SnapshotsComponent::snapshotChanged (Snapshot*)
{
    overlayChanged();
}

void SnapshotsComponent::snapshotRemoved (Snapshot* snapshot)
{
    overlaySnapshots.erase (std::remove_if (overlaySnapshots.begin(), overlaySnapshots.end(),
                                            [snapshot] (const Snapshot::Ptr& p) { return p.get() == snapshot; }),
                            overlaySnapshots.end());
    overlayChanged();
}

void SnapshotsComponent::storeFailed (const juce::String& title, const juce::String& reason)
{
    if (onStoreFailure != nullptr)
        onStoreFailure (title, reason);
}

void SnapshotsComponent::pendingRecordingsChanged()
{
    overlayChanged();
}

void SnapshotsComponent::recordingNotice (const juce::String& title, const juce::String& reason)
{
    if (onStoreFailure != nullptr)
        onStoreFailure (title, reason);
}

void SnapshotsComponent::strokeCurve (juce::Graphics& g, const juce::Path& curve, juce::Colour colour) const
{
    g.setColour (kx::Colours::darkBackground);
    g.strokePath (curve, juce::PathStrokeType (3.5f));
    g.setColour (colour);
    g.strokePath (curve, juce::PathStrokeType (1.5f));
}
