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

# The GUI's layers, lowest first: the widget kit (ui) knows nothing of the editors, the panels or
# the application; the editors nothing of the panels or the application; the panels nothing of
# the application.
status=0
check_layer()
{
    local folder="$1" forbidden="$2"
    local layer_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*"('"$forbidden"')/'
    if grep -rnE "$layer_pattern" "$folder"; then
        echo "Files of $folder/ above include a layer built on top of it."
        status=1
    fi
}
check_layer ui 'app|panels|editors'
check_layer editors 'app|panels'
check_layer panels 'app'
[ "$status" -eq 0 ] && echo "GUI layers clean: ui, editors, panels"
exit "$status"
