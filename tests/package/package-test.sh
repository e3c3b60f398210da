#!/usr/bin/env bash
# package-test.sh STEP BUILD_DIR VERSION HOST_TESTS: the Debian package, made from the build tree
# as it is (the install step copies what is built, nothing is compiled), checked in steps:
#   make       cpack writes the package into BUILD_DIR/package-test/
#   contents   its file list, control fields and control files, read with dpkg-deb
#   installed  extracted into a scratch root: the host tests load its VST3 and LV2 from there,
#              its renderer shows --help and renders, every binary finds its libraries
#   dpkg-root  installed into and purged from a scratch root with dpkg --root, beside user data
# A step skips (exit 77, one line) where the Debian tools it needs are missing.
set -euo pipefail

step="$1" build="$2" version="$3" host_tests="$4"
work="$build/package-test"
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "skipped: $*"; exit 77; }

command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed (Debian's dpkg)"
arch="$(dpkg --print-architecture)"
deb="$work/out/quorlen_${version}_${arch}.deb"

# Paths the package may hold, as dpkg-deb -c lists them; directories above them are allowed.
allowed='^\./usr/(lib/vst3/quorlen\.vst3/.*|lib/lv2/quorlen\.lv2/.*|bin/quorlen|bin/quorlen-render'
allowed+='|share/applications/quorlen\.desktop|share/icons/hicolor/[0-9]+x[0-9]+/apps/quorlen\.png'
allowed+='|share/man/man1/quorlen-render\.1\.gz|share/doc/quorlen/.*|share/vst3/presets/tessel/quorlen/.*)$'
vst3_so="./usr/lib/vst3/quorlen.vst3/Contents/$(uname -m)-linux/quorlen.so"
expected=("$vst3_so" ./usr/lib/lv2/quorlen.lv2/libquorlen.so ./usr/lib/lv2/quorlen.lv2/manifest.ttl
  ./usr/lib/lv2/quorlen.lv2/quorlen.ttl ./usr/bin/quorlen ./usr/bin/quorlen-render
  ./usr/share/applications/quorlen.desktop ./usr/share/man/man1/quorlen-render.1.gz
  ./usr/share/doc/quorlen/copyright ./usr/share/doc/quorlen/OFL.txt)
for size in 48 64 128 256; do expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/quorlen.png"); done
# The VST3 preset of every factory patch, as the build wrote them, in the system preset folder.
presets=("$build"/presets/vst3/tessel/quorlen/*.vstpreset)
for f in "${presets[@]}"; do expected+=("./usr/share/vst3/presets/tessel/quorlen/${f##*/}"); done

# The package's paths, one a line (directories end in /).
paths() { dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); sub(/ -> .*/, ""); print }'; }
need_package() {
  [ ! -f "$work/skipped" ] || skip "$(cat "$work/skipped")"
  [ -f "$deb" ] || fail "no package at $deb (the step 'make' writes it)"
}

case "$step" in
  make)
    rm -rf "$work"
    mkdir -p "$work"
    if ! command -v dpkg-shlibdeps >/dev/null; then
      echo "no package: dpkg-shlibdeps is not installed (Debian's dpkg-dev)" >"$work/skipped"
      skip "$(cat "$work/skipped")"
    fi
    cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
      || { cat "$work/cpack.log"; fail "cpack failed"; }
    need_package
    rm -rf "$work/out/_CPack_Packages" # cpack's staging copy
    echo "wrote $deb ($(du -h "$deb" | cut -f1))"
    ;;

  contents)
    need_package
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = quorlen ] || fail "Package is '$(field Package)'"
    [ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
    [ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"
    [ -n "$(field Maintainer)" ] || fail "no Maintainer"
    [ -n "$(field Description)" ] || fail "no Description"

    [ -f "${presets[0]}" ] || fail "the build wrote no VST3 presets in $build/presets/vst3/tessel/quorlen"
    list="$(paths)"
    for p in "${expected[@]}"; do
      grep -qxF "$p" <<<"$list" || fail "the package lacks $p"
    done
    # Every file lies in an allowed place, and every directory holds one.
    files="$(grep -v '/$' <<<"$list")"
    while IFS= read -r p; do
      [[ $p =~ $allowed ]] || fail "$p is outside the places the package may install to"
    done <<<"$files"
    while IFS= read -r d; do
      grep -qF "$d" <<<"$files" || fail "the directory $d holds none of the package's files"
    done < <(grep '/$' <<<"$list")

    # No maintainer scripts and no conffiles: installing, upgrading or removing runs nothing, so
    # nothing outside the listed files (a user's patches and settings) is ever touched.
    control="$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')"
    [ "$control" = "control md5sums " ] || fail "control files beyond control and md5sums: $control"

    # Depends names exactly the packages of the libraries the binaries link (what dpkg-shlibdeps
    # derives), each with a version.
    depends="$(field Depends)"
    [ -n "$depends" ] || fail "Depends is empty"
    root="$work/contents-root"
    rm -rf "$root"
    dpkg-deb -x "$deb" "$root"
    declare -A linked_paths=()
    while IFS= read -r elf; do
      resolved="$(ldd "$elf")" # outputs are kept whole: a reader that stops early would cut the pipe
      while IFS= read -r lib; do
        # "libc.so.6 => /lib/.../libc.so.6 (0x...)", or the loader as "/lib64/ld-linux-x86-64.so.2 (0x...)"
        path="$(awk -v l="$lib" '$1 == l && $2 == "=>" { print $3; exit }
          substr($1, length($1) - length(l)) == "/" l { print $1; exit }' <<<"$resolved")"
        [ -n "$path" ] && [ "$path" != "not" ] || fail "$elf links $lib, which this system does not have"
        linked_paths["$path"]=1
      done < <(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    done < <(find "$root" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print)
    owners=()
    for path in "${!linked_paths[@]}"; do
      # dpkg knows a library by the path its package installed, which a merged /usr may alias.
      owner="$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null \
        || dpkg -S "${path#/usr}" 2>/dev/null)" || fail "no package owns $path"
      owner="${owner%%$'\n'*}"
      owners+=("${owner%%:*}")
    done
    declared="$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//; s/:.*//' | sort -u)"
    linked="$(printf '%s\n' "${owners[@]}" | sort -u)"
    [ "$declared" = "$linked" ] \
      || fail "Depends ($depends) is not the packages of the linked libraries: $(tr '\n' ' ' <<<"$linked")"
    grep -q '(>= ' <<<"$depends" || fail "Depends carries no versions: $depends"
    # The LV2 metadata carries the same version: as its revision, and as minor 2 x (100 x major +
    # minor) and micro 2 x patch.
    IFS=. read -r major minor patch <<<"$version"
    ttl="$root/usr/lib/lv2/quorlen.lv2/quorlen.ttl"
    grep -qF "doap:revision \"$version\"" "$ttl" || fail "the LV2 metadata's revision is not $version"
    grep -qE "lv2:minorVersion $((2 * (100 * major + minor))) ;" "$ttl" || fail "the LV2 minor version does not match $version"
    grep -qE "lv2:microVersion $((2 * patch)) ;" "$ttl" || fail "the LV2 micro version does not match $version"
    for size in 48 64 128 256; do
      icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/quorlen.png"
      # PNG: the signature, then the header chunk's width and height as 32-bit big-endian numbers.
      [ "$(od -An -tx1 -j 16 -N 8 "$icon" | tr -d ' \n')" = "$(printf '%08x%08x' "$size" "$size")" ] \
        || fail "the ${size}x${size} icon is not $size x $size pixels"
    done
    if command -v desktop-file-validate >/dev/null; then
      desktop-file-validate "$root/usr/share/applications/quorlen.desktop" || fail "the desktop entry is not valid"
    else
      echo "desktop-file-validate is not installed (desktop-file-utils): the desktop entry is not checked"
    fi
    rm -rf "$root"
    echo "$(wc -l <<<"$files") files; Depends: $depends"
    ;;

  installed)
    need_package
    root="$work/installed-root"
    rm -rf "$root"
    dpkg-deb -x "$deb" "$root"
    while IFS= read -r elf; do
      resolved="$(ldd "$elf")"
      if grep -q 'not found' <<<"$resolved"; then
        fail "$elf misses libraries: $(grep 'not found' <<<"$resolved" | tr -s ' \n' ' ')"
      fi
    done < <(find "$root" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print)
    "$root/usr/bin/quorlen-render" --help >"$work/help.txt" || fail "quorlen-render --help failed"
    first="$(head -n 1 "$work/help.txt")"
    [[ $first == "usage: quorlen-render "* ]] || fail "--help printed: $first"
    "$root/usr/bin/quorlen-render" --tail 0 "$work/rendered.wav" >"$work/render.log" 2>&1 \
      || { cat "$work/render.log"; fail "the installed renderer failed"; }
    [ -s "$work/rendered.wav" ] || fail "the installed renderer wrote nothing"
    QUORLEN_TEST_VST3_BUNDLE="$root/usr/lib/vst3/quorlen.vst3" \
      QUORLEN_TEST_LV2_BUNDLE="$root/usr/lib/lv2/quorlen.lv2" \
      "$host_tests" --gtest_brief=1 \
      --gtest_filter='Formats/HostTest.ShowsNameAndParameters/*:Formats/HostTest.ProcessesAudio/*:Formats/HostTest.StateRoundTrips/*:Lv2Host.LoadsTheBundleUnderTest:Lv2Host.ControlPortsAloneDriveThePlugin:EditorInHost.*' \
      || fail "the host tests failed on the installed bundles"
    rm -rf "$root"
    ;;

  dpkg-root)
    need_package
    [ "$(id -u)" -eq 0 ] || skip "dpkg --root needs root to give the files their owner"
    root="$work/dpkg-root"
    rm -rf "$root"
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    : >"$root/var/lib/dpkg/status"
    # What stays: a user's patches and family settings, and another plug-in in the shared folders.
    keep=(home/player/.config/tessel/family.settings home/player/.config/tessel/quorlen/mine.patch
      root/.config/tessel/quorlen/other.patch usr/lib/lv2/other.lv2/manifest.ttl
      usr/lib/vst3/other.vst3/Contents/x86_64-linux/other.so)
    for f in "${keep[@]}"; do
      mkdir -p "$(dirname "$root/$f")"
      echo "user's $f" >"$root/$f"
    done
    # The machine's own path exclusions (container images drop docs and manuals) do not apply.
    dpkg_root() { dpkg --root="$root" --log="$work/dpkg.log" --force-depends --path-include='*' "$@"; }
    dpkg_root -i "$deb" >"$work/dpkg-install.log" 2>&1 || { cat "$work/dpkg-install.log"; fail "dpkg -i failed"; }
    while IFS= read -r p; do
      [ -e "$root/$p" ] || fail "dpkg -i did not install $p"
    done < <(paths)
    dpkg_root --purge quorlen >"$work/dpkg-purge.log" 2>&1 || { cat "$work/dpkg-purge.log"; fail "dpkg --purge failed"; }
    while IFS= read -r p; do
      case "$p" in ./ | ./usr/ | ./usr/lib/ | ./usr/lib/lv2/ | ./usr/lib/vst3/ | ./usr/share/) continue ;; esac
      [ ! -e "$root/$p" ] || fail "$p is left after the purge"
    done < <(paths)
    for f in "${keep[@]}"; do
      [ "$(cat "$root/$f")" = "user's $f" ] || fail "the purge changed $f"
    done
    rm -rf "$root"
    ;;

  *) fail "unknown step $step" ;;
esac
