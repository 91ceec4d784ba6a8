#pragma once

/** The atoms that JUCE's X11 code only looks up when they already exist. A bare Xvfb without a
    window manager has none of them, and a window put on screen there fails with BadAtom; a test
    client creates them first (with only_if_exists = False) and keeps its connection open, and
    Xvfb runs with -noreset so they outlive it. */
inline constexpr const char* windowManagerAtoms[] = {
    "WM_PROTOCOLS",        "WM_TAKE_FOCUS",
    "WM_DELETE_WINDOW",    "_NET_WM_PING",
    "WM_CHANGE_STATE",     "WM_STATE",
    "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_STATE",       "_NET_WM_STATE_HIDDEN"
};
