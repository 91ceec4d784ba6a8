/*
 * Checks a web address and hands it to xdg-open as one argument through ToolLauncher.
 */
#include "WebBrowser.h"

#include "ToolLauncher.h"

namespace WebBrowser
{
bool isOpenableWebAddress (const juce::String& url)
{
    for (auto c : url)
        if (c <= ' ' || c == 0x7f)
            return false;

    // Without "://" the whole text becomes the scheme and is refused.
    const auto scheme = url.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    if (scheme != "http" && scheme != "https")
        return false;
    const auto rest = url.fromFirstOccurrenceOf ("://", false, false);
    const auto host = rest.upToFirstOccurrenceOf ("/", false, false)
                          .upToFirstOccurrenceOf ("?", false, false)
                          .upToFirstOccurrenceOf ("#", false, false);
    return host.isNotEmpty();
}

bool openInWebBrowser (const juce::String& url)
{
    if (! isOpenableWebAddress (url))
        return false;
    return ToolLauncher::startFirstOf ({ { "xdg-open", url.toStdString() } });
}
} // namespace WebBrowser
