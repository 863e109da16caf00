#pragma once

// The Windows back end of the sound seam, open to a device enumerator other than the system's, so
// that a test can drive the capture with devices of its own. create() and the presence functions
// of TavLoopbackCapture.h use the system's enumerator.

#include "platform/audio/TavLoopbackCapture.h"

#include <mmdeviceapi.h>

/// Loopback capture of the enumerator's default render endpoint for the console role. The capture
/// object holds a reference to the enumerator, and COM initialised on its thread, for its life.
TAVLOOPBACKAUDIO_EXPORT std::unique_ptr<TavLoopbackCapture>
TavWasapiLoopbackCapture(IMMDeviceEnumerator* enumerator);

/// Whether the enumerator has a default endpoint of the flow (eRender, eCapture) for the console
/// role; when not, reason tells why. COM is the caller's to initialise.
TAVLOOPBACKAUDIO_EXPORT bool TavWasapiDefaultEndpointPresent(IMMDeviceEnumerator* enumerator, EDataFlow flow,
                                                             std::string* reason);
