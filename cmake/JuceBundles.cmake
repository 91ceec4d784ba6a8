# The JUCE modules are compiled once per kind: a headless bundle for the engine, the CLI and the
# engine tests, and a GUI bundle for the application and the GUI tests.

add_library(juce_config INTERFACE)                    # the one place JUCE_* switches live
target_compile_definitions(juce_config INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_ALSA=1
    JUCE_JACK=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    JUCE_APPLICATION_NAME_STRING="${PLEXA2_PRODUCT_NAME}"
    JUCE_APPLICATION_VERSION_STRING="${PLEXA2_VERSION_TEXT}")
if(APP_ASSERTIONS)
    # Every object of a build must agree here: the leak detector changes the layout of classes.
    # JUCE_FORCE_DEBUG alone leaves the leak detector off: juce_core.h decides on it before the
    # forced debug flag takes effect.
    target_compile_definitions(juce_config INTERFACE
        JUCE_FORCE_DEBUG=1 JUCE_LOG_ASSERTIONS=1 JUCE_CHECK_MEMORY_LEAKS=1)
endif()

function(add_juce_bundle name)                        # each module compiled once, linked PRIVATE
    add_library(${name} STATIC)
    target_link_libraries(${name} PRIVATE ${ARGN} PUBLIC juce_config juce::juce_recommended_config_flags)
    target_include_directories(${name} INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
endfunction()

# juce_audio_devices has no GUI dependency; the engine's transport and the device manager used by
# the command-line companion and the audio tests live in it.
add_juce_bundle(juce_headless
    juce::juce_core juce::juce_events juce::juce_data_structures
    juce::juce_audio_basics juce::juce_audio_formats juce::juce_audio_devices)

add_juce_bundle(juce_gui
    juce::juce_gui_extra juce::juce_audio_utils)       # brings the headless five along
target_link_libraries(juce_gui PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

# The headers the engine may use: a folder that holds only the headless modules, so that an engine
# file including a GUI module fails to compile. JUCE's own include folder holds every module.
set(PLEXA2_HEADLESS_MODULES
    juce_core juce_events juce_data_structures juce_audio_basics juce_audio_formats juce_audio_devices)
set(PLEXA2_HEADLESS_INCLUDE ${CMAKE_BINARY_DIR}/include/juce-headless)
file(REMOVE_RECURSE ${PLEXA2_HEADLESS_INCLUDE})
file(MAKE_DIRECTORY ${PLEXA2_HEADLESS_INCLUDE})
foreach(module IN LISTS PLEXA2_HEADLESS_MODULES)
    file(CREATE_LINK ${JUCE_MODULES_DIR}/${module} ${PLEXA2_HEADLESS_INCLUDE}/${module} SYMBOLIC)
endforeach()

add_library(juce_headless_headers INTERFACE)          # headers + defines, no module objects
target_include_directories(juce_headless_headers INTERFACE ${PLEXA2_HEADLESS_INCLUDE})
target_compile_definitions(juce_headless_headers INTERFACE
    $<TARGET_PROPERTY:juce_headless,COMPILE_DEFINITIONS>)
