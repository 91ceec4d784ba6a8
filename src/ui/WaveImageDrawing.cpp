#include "WaveImageDrawing.h"

namespace WaveImageDrawing
{
void drawWaveImage (AudioFile::WaveImages& images, juce::Image& image, int channel)
{
    if (! images.hasStarted())
        images.start();

    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff000000));
    g.setColour (juce::Colour (0xff008000));

    const int width = image.getWidth();
    const auto mid = (float) (image.getHeight() / 2);
    for (int x = 0; x < width; ++x)
    {
        const auto h = (float) images.getBarHalfHeight (x, width, image.getHeight() / 2, channel);
        // At least one pixel, so that silence shows as a line through the middle.
        g.drawVerticalLine (x, mid - h, juce::jmax (mid + h, mid + 1.0f));
    }
}
} // namespace WaveImageDrawing
