#!/usr/bin/env bash
# Builds the Debian package from a finished build folder without the tests (the build/ that ./run
# and ./test make, the one the README packages) and checks what it holds: the binaries, without
# assertion code; the desktop file, the icons, the metainfo, the MIME types, the man page and the
# completion; its dependencies; the desktop file and the metainfo pass their validators; and the
# packaged command-line companion runs from the unpacked package.
# Usage: check_package.sh BUILD_DIR SOURCE_DIR [ASSERTION_BUILD_DIR]
# ASSERTION_BUILD_DIR, a build with the tests, shows that the texts taken for assertion code are
# there when it is.
set -euo pipefail
build="$1"
source="$2"
assertion_build="${3:-}"
app_id=com.vortaneaudio.Plexa2

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v cpack >/dev/null || fail "cpack is missing"
[ -f "$build/CMakeCache.txt" ] || fail "no build in $build (./run and ./test make it)"
command -v dpkg-deb >/dev/null || fail "dpkg-deb is missing"

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) \
    || { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
deb="$(find "$work/out" -maxdepth 1 -name 'plexa2_*.deb' | head -n 1)"
[ -n "$deb" ] || fail "no plexa2_*.deb was made"

dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./|/|' >"$work/contents"
for path in \
    /usr/bin/plexa2 \
    /usr/bin/plexa2-cli \
    /usr/share/applications/$app_id.desktop \
    /usr/share/metainfo/$app_id.metainfo.xml \
    /usr/share/mime/packages/$app_id.xml \
    /usr/share/icons/hicolor/16x16/apps/$app_id.png \
    /usr/share/icons/hicolor/32x32/apps/$app_id.png \
    /usr/share/icons/hicolor/48x48/apps/$app_id.png \
    /usr/share/icons/hicolor/64x64/apps/$app_id.png \
    /usr/share/icons/hicolor/128x128/apps/$app_id.png \
    /usr/share/icons/hicolor/256x256/apps/$app_id.png \
    /usr/share/icons/hicolor/scalable/apps/$app_id.svg \
    /usr/share/man/man1/plexa2-cli.1.gz \
    /usr/share/bash-completion/completions/plexa2-cli; do
    grep -qx "$path" "$work/contents" || fail "the package lacks $path"
done

# The binaries' libraries are named as dependencies (from dpkg-shlibdeps), libc among them.
depends="$(dpkg-deb -f "$deb" Depends)"
# The X11 libraries are opened at run time: named by hand, they must be there too.
for lib in libc6 libstdc++6 libfreetype6 libasound2 libx11-6 libxext6 libxrandr2; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
grep -q udisks2 <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "Recommends lacks udisks2"
[ "$(dpkg-deb -f "$deb" Package)" = plexa2 ] || fail "the package is not named plexa2"
[ "$(dpkg-deb -f "$deb" Version)" = 2.0.34 ] || fail "the package version is not 2.0.34"

dpkg-deb -x "$deb" "$work/root"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$work/root/usr/share/applications/$app_id.desktop" \
        || fail "desktop-file-validate rejects the desktop file"
else
    echo "desktop-file-validate is not installed: the desktop file is not validated"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$work/root/usr/share/metainfo/$app_id.metainfo.xml" \
        || fail "appstreamcli rejects the metainfo"
else
    echo "appstreamcli is not installed: the metainfo is not validated"
fi
grep -q "^MimeType=.*application/x-plexa2-songprj" "$work/root/usr/share/applications/$app_id.desktop" \
    || fail "the desktop file does not open song projects"
grep -q 'pattern="\*.playlistprj"' "$work/root/usr/share/mime/packages/$app_id.xml" \
    || fail "the MIME types do not know .playlistprj"
gzip -t "$work/root/usr/share/man/man1/plexa2-cli.1.gz" || fail "the man page is not gzip"
zcat "$work/root/usr/share/man/man1/plexa2-cli.1.gz" | grep -q "^\.TH PLEXA2-CLI 1" \
    || fail "the man page has no title line"
bash -n "$work/root/usr/share/bash-completion/completions/plexa2-cli" \
    || fail "the bash completion does not parse"

# The packaged binaries hold no assertion code: these texts are compiled in only with JUCE's
# assertion logging (JUCE_LOG_ASSERTIONS or JUCE_DEBUG) and with its leak detector.
assertion_markers=("JUCE Assertion failure in " "*** Leaked objects detected")
for marker in "${assertion_markers[@]}"; do
    for bin in plexa2 plexa2-cli; do
        if grep -aqF "$marker" "$work/root/usr/bin/$bin"; then
            fail "the packaged $bin holds \"$marker\": $build was built with assertions (the tests)"
        fi
    done
    if [ -n "$assertion_build" ]; then
        grep -aqF "$marker" "$assertion_build/bin/plexa2-cli" \
            || fail "\"$marker\" is not in $assertion_build/bin/plexa2-cli either: it marks no assertion code"
    fi
done

"$work/root/usr/bin/plexa2-cli" --version | grep -q "^plexa2-cli 2.0.034$" \
    || fail "the packaged plexa2-cli does not run"
echo "package ok: $(basename "$deb")"
