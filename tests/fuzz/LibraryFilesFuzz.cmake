# libFuzzer target for the readers of song projects, playlist projects, presets, the settings file
# and "sessions.xml" (see run_library_fuzz.sh). The readers and what they call are compiled here
# with the fuzzer's coverage.
set(libraryfiles_sources
    core/GlobalProgressThread.cpp
    import/ImportSessionList.cpp
    library/LibraryPaths.cpp
    library/NumberText.cpp
    library/PlaylistProject.cpp
    library/SongProject.cpp
    library/SongProjectReader.cpp)
list(TRANSFORM libraryfiles_sources PREPEND ${PLEXA2_SRC}/)
add_plexa2_fuzzer(libraryfiles_fuzz LibraryFilesFuzz.cpp ${libraryfiles_sources})
target_compile_options(libraryfiles_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
