# libFuzzer target for the device set file and ".play" readers (see run_target_fuzz.sh). The
# readers and what they call are compiled here with the fuzzer's coverage.
set(targetfiles_sources
    core/GlobalProgressThread.cpp
    library/LibraryPaths.cpp
    library/NumberText.cpp
    library/PlaylistProject.cpp
    library/SongProject.cpp
    library/SongProjectReader.cpp
    target/TargetLayout.cpp
    target/TargetMTSong.cpp
    target/TargetPlaylist.cpp
    target/TargetPlaylistEntry.cpp)
list(TRANSFORM targetfiles_sources PREPEND ${PLEXA2_SRC}/)
add_plexa2_fuzzer(targetfiles_fuzz TargetFilesFuzz.cpp ${targetfiles_sources})
target_compile_options(targetfiles_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
