/*
 * Starts the program by passing PlaylistEditorApplication to JUCE's entry-point macro.
 */
#include "PlaylistEditorApplication.h"

START_JUCE_APPLICATION (PlaylistEditorApplication)
