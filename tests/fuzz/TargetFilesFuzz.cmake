# libFuzzer target for the device set file and ".play" readers (see run_target_fuzz.sh). The
# readers and what they call are compiled here with the fuzzer's coverage, next to the same JUCE
# bundle as the audio file target.
find_package(EXPAT REQUIRED)
set(PLEXA2_SRC ${PROJECT_SOURCE_DIR}/src)
add_executable(targetfiles_fuzz
    TargetFilesFuzz.cpp
    ${PLEXA2_SRC}/app/FileFunctions.cpp
    ${PLEXA2_SRC}/app/GlobalNotifier.cpp
    ${PLEXA2_SRC}/app/GlobalProgressThread.cpp
    ${PLEXA2_SRC}/app/SafeXml.cpp
    ${PLEXA2_SRC}/app/Settings.cpp
    ${PLEXA2_SRC}/app/UserPrompts.cpp
    ${PLEXA2_SRC}/app/Vocabulary.cpp
    ${PLEXA2_SRC}/audio/AudioFile.cpp
    ${PLEXA2_SRC}/audio/AudioFileCache.cpp
    ${PLEXA2_SRC}/audio/WavHeaderScan.cpp
    ${PLEXA2_SRC}/diagnostics/PerfTracker.cpp
    ${PLEXA2_SRC}/library/LibraryPaths.cpp
    ${PLEXA2_SRC}/library/NumberText.cpp
    ${PLEXA2_SRC}/library/PlaylistProject.cpp
    ${PLEXA2_SRC}/library/SongProject.cpp
    ${PLEXA2_SRC}/library/SongProjectReader.cpp
    ${PLEXA2_SRC}/target/TargetLayout.cpp
    ${PLEXA2_SRC}/target/TargetMTSong.cpp
    ${PLEXA2_SRC}/target/TargetPlaylist.cpp
    ${PLEXA2_SRC}/target/TargetPlaylistEntry.cpp)
target_include_directories(targetfiles_fuzz PRIVATE ${PLEXA2_SRC})
target_compile_definitions(targetfiles_fuzz PRIVATE
    PLEXA2_PRODUCT_NAME="${PLEXA2_PRODUCT_NAME}"
    PLEXA2_VERSION_TEXT="${PLEXA2_VERSION_TEXT}")
target_compile_options(targetfiles_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(targetfiles_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(targetfiles_fuzz PRIVATE juce_fuzz_bundle EXPAT::EXPAT plexa2_warnings)
