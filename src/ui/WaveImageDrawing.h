#pragma once

#include "audio/AudioFile.h"
#include <juce_graphics/juce_graphics.h>

/** Drawing of an AudioFile's wave images. The peaks live in the engine; only the pixels are here.
 */
namespace WaveImageDrawing
{
/** Draws one channel (channel >= 0) or all channels mixed (channel < 0) into the whole of
    `image`: green bars on black, each image normalised to its own loudest bin, a flat line
    through the middle where there is no signal. The first call starts the background
    computation; until it is done the image shows what has been computed so far.
    Threads: the caller's (normally the message thread). */
void drawWaveImage (AudioFile::WaveImages& images, juce::Image& image, int channel);
} // namespace WaveImageDrawing
