#pragma once

/** The ids that travel on qv::GlobalMessagesSystem.

    A poster writes the new value into its processor first, then posts the id; every
    listener re-reads its own processor. Listeners ignore ids they do not handle.
*/
enum GlobalMessageId : int
{
    channelLayoutChanged = 0,   /**< the Meters page's channel layout box */
    decayTimeChanged     = 1,   /**< the Settings page's Decay slider */
    holdTimeChanged      = 2,   /**< the Settings page's Hold slider */
    rangeChanged         = 3,   /**< the Settings page's Range slider */
    fftOrderChanged      = 4,   /**< the Settings page's FFT size box */
    tiltChanged          = 5,   /**< the Settings page's Tilt slider */
    recordingToggled     = 6    /**< the Record button: start or stop every open snapshot recorder */
};
