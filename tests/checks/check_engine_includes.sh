#!/usr/bin/env bash
# The engine needs no window: its files may include the headless JUCE modules and each other, but
# nothing of the GUI modules, the application, the panels, the editors or the popups. The build
# already fails on such an include (the engine sees only its own folders); this check names the
# line, and also catches a path climbing out with "../".
set -euo pipefail
cd "$1/src"
engine_folders=(core platform diagnostics library audio target export import)
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]*/)?(juce_gui_basics|juce_gui_extra|juce_graphics|juce_audio_utils|juce_opengl|juce_video|JuceHeader\.h|AppResources\.h|app/|ui/|panels/|editors/|resources/|\.\./)'
if grep -rnE "$pattern" "${engine_folders[@]}"; then
    echo
    echo "Engine files above include GUI code; move the dependency out of the engine."
    exit 1
fi
echo "engine includes clean in: ${engine_folders[*]}"
