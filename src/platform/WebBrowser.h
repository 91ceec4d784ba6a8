#pragma once

#include <juce_core/juce_core.h>

/** Opens web pages in the desktop's default browser through `xdg-open`.

    Addresses come from the settings file, which anyone can edit, so only an http or https
    address with a host is ever handed on; the tool gets it as one argument of an argument array
    (never through a shell) and is reaped by ToolLauncher without anybody waiting.

    Threads: any; no shared state. */
namespace WebBrowser
{
/** True for "http://HOST..." or "https://HOST..." (scheme in any case) with no blanks or control
    characters anywhere; everything else (other schemes, options such as "-x", bare words) is
    refused. */
bool isOpenableWebAddress (const juce::String& url);

/** Starts `xdg-open URL` and returns at once; false when the address is refused by
    isOpenableWebAddress() (nothing is started then) or the tool could not be started. */
bool openInWebBrowser (const juce::String& url);
} // namespace WebBrowser
