#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package (cpack -G DEB in build/, or $VOLTARI_BUILD_DIR)
# and checks it: control fields and contents, the programs run from a tree
# unpacked with dpkg-deb -x (voltari-cli --version and dump, the window's
# chart control found offscreen), the desktop entry, AppStream metadata, MIME
# type and manual pages, the maintainer scripts run against a scratch root,
# the collector's unit, and lintian without errors. Its warnings are printed.
#
#   tools/package-check.sh          builds what is missing first (tools/build.sh)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOLTARI_BUILD_DIR:-$root/build}"

"$root/tools/install-deps.sh" --package
"$root/tools/build.sh"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
arch="$(dpkg --print-architecture)"
deb="$build/voltari_${version}_${arch}.deb"
rm -f "$build"/voltari_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
[ -f "$deb" ] || { echo "FAIL: cpack made no $deb" >&2; ls "$build"/*.deb >&2 || true; exit 1; }
pass "built $(basename "$deb")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = voltari ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends="$(field Depends)"
# dpkg-shlibdeps names the libraries the program, voltari-cli and the
# plugin link: Qt's widgets (program, plugin), serial port, SVG, and libgsf.
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 \
    libqt6printsupport6 libqt6svg6 libgsf-1-114; do
  [[ ",${depends// /}," == *",$library("* || ",${depends// /}," == *",$library,"* ]] \
    || fail "Depends lacks $library: $depends"
done
pass "control fields: voltari $version $arch; Depends: $depends"

# Contents.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
plugin="$(grep -E '^/usr/lib/(.*/)?voltari/controls/libplotwick\.so$' "$work/contents" || true)"
[ -n "$plugin" ] || fail "no libplotwick.so under /usr/lib/.../voltari/controls"
for path in \
    /usr/bin/voltari \
    /usr/bin/voltari-cli \
    /usr/share/applications/voltari.desktop \
    /usr/share/icons/hicolor/scalable/apps/voltari.svg \
    /usr/share/metainfo/io.github.voltari.voltari.metainfo.xml \
    /usr/share/mime/packages/voltari.xml \
    /usr/share/man/man1/voltari.1.gz \
    /usr/share/man/man1/voltari-cli.1.gz \
    /usr/share/bash-completion/completions/voltari-cli \
    /usr/lib/systemd/system/voltari-collect.service \
    /etc/default/voltari-collect \
    /usr/share/doc/voltari/copyright \
    /usr/share/doc/voltari/changelog.gz; do
  grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done
# Programs only: no tests, benchmarks or build-tree tools.
extra="$(grep -E '^/usr/bin/.' "$work/contents" | grep -vxE '/usr/bin/voltari(-cli)?' || true)"
[ -z "$extra" ] || fail "unexpected programs: $extra"
grep -q '^/usr/local' "$work/contents" && fail "files under /usr/local"
pass "contents ($(grep -vc '/$' "$work/contents") files)"

# The installed layout runs: programs from an unpacked tree, nothing from the build.
tree="$work/tree"
dpkg-deb -x "$deb" "$tree"
cli="$tree/usr/bin/voltari-cli"
got="$("$cli" --version)"
[ "$got" = "voltari-cli $version" ] && pass "voltari-cli --version: $got" \
  || fail "voltari-cli --version printed '$got'"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$work/runtime"
got="$("$tree/usr/bin/voltari" --version)"
[ "$got" = "Voltari $version" ] && pass "voltari --version: $got" \
  || fail "voltari --version printed '$got'"

sample="$root/tests/data/sample.mas"
if LC_ALL=C.UTF-8 "$cli" dump "$sample" >"$work/dump.txt"; then
  LC_ALL=C.UTF-8 "$build/bin/voltari-cli" dump "$sample" >"$work/dump-build.txt"
  lines="$(wc -l <"$work/dump.txt")"
  # 150 readings of 24 bytes; the same rows as the build tree's program.
  if [ "$lines" -eq 150 ] && cmp -s "$work/dump.txt" "$work/dump-build.txt"; then
    pass "voltari-cli dump: $lines rows, first: $(head -n 1 "$work/dump.txt" | tr '\t' '|')"
  else
    fail "voltari-cli dump gave $lines rows, or rows unlike the build tree's"
  fi
else
  fail "voltari-cli dump failed"
fi

if found="$("$tree/usr/bin/voltari" --check-controls 2>"$work/check.txt")"; then
  [[ "$found" == *"$tree$plugin"* ]] && pass "voltari --check-controls: $found" \
    || fail "voltari found its chart control outside the unpacked tree: $found"
else
  fail "voltari --check-controls: $(cat "$work/check.txt")"
fi
unset QT_QPA_PLATFORM XDG_RUNTIME_DIR

# Desktop integration.
desktop-file-validate "$tree/usr/share/applications/voltari.desktop" \
  && pass "desktop-file-validate" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic \
    "$tree/usr/share/metainfo/io.github.voltari.voltari.metainfo.xml" >"$work/appstream.txt" 2>&1 \
  && pass "appstreamcli validate" || { cat "$work/appstream.txt" >&2; fail "appstreamcli validate"; }
mkdir -p "$work/mime/packages"
cp "$tree/usr/share/mime/packages/voltari.xml" "$work/mime/packages/"
if update-mime-database "$work/mime" >"$work/mime.txt" 2>&1 \
    && grep -qE '^[0-9]+:application/x-voltari-log:\*\.mas$' "$work/mime/globs2"; then
  pass "MIME type application/x-voltari-log for *.mas"
else
  cat "$work/mime.txt" >&2
  fail "the MIME package does not give application/x-voltari-log for *.mas"
fi
grep -q '^MimeType=.*application/x-voltari-log;' "$tree/usr/share/applications/voltari.desktop" \
  || fail "the desktop entry does not open application/x-voltari-log"
for page in voltari voltari-cli; do
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$tree/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)"
  [ -z "$warnings" ] && pass "man $page" || fail "man $page: $warnings"
done
bash -n "$tree/usr/share/bash-completion/completions/voltari-cli" \
  && pass "bash completion parses" || fail "bash completion"

# The collector's service: its settings are a conffile, postinst makes its
# user, and the unit parses with everything it names in place (the unpacked
# voltari-cli standing in for /usr/bin's).
[ "$(dpkg-deb -f "$deb" Depends | grep -o 'adduser')" = adduser ] || fail "Depends lacks adduser"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qxF /etc/default/voltari-collect \
  || fail "/etc/default/voltari-collect is not a conffile"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postinst | grep -q 'adduser --system' \
  || fail "postinst does not make the service's user"
# The folder of the service's password files: postinst makes it on
# configure, root:voltari 0750, and leaves one that is there alone; postrm
# takes it on purge, only when it is empty. The package's own scripts run
# against a scratch root (DPKG_ROOT), the commands that need root or the
# system's user database standing in and noting how they were called.
scripts="$work/scripts"
scratch="$scripts/root"
mkdir -p "$scripts/bin" "$scratch/etc"
dpkg-deb --ctrl-tarfile "$deb" | tar -x -C "$scripts" ./postinst ./postrm
for command in getent adduser chown; do
  # getent finds no user, as on a machine the package is new to.
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n[ %s != getent ]\n' \
    "$command" "$scripts/calls" "$command" >"$scripts/bin/$command"
  chmod +x "$scripts/bin/$command"
done
maintainer() { PATH="$scripts/bin:$PATH" DPKG_ROOT="$scratch" sh -e "$scripts/$1" "$2"; }
folder="$scratch/etc/voltari"
if maintainer postinst configure \
    && [ "$(stat -c %F:%a "$folder" 2>/dev/null)" = directory:750 ] \
    && grep -qxF "chown root:voltari $folder" "$scripts/calls" \
    && grep -q '^adduser --system --group .* voltari$' "$scripts/calls"; then
  chmod 0700 "$folder"
  : >"$scripts/calls"
  touch "$folder/mqtt-password"
  if maintainer postinst configure && [ "$(stat -c %a "$folder")" = 700 ] \
      && ! grep -q '^chown' "$scripts/calls" \
      && maintainer postrm remove && maintainer postrm purge && [ -d "$folder" ] \
      && rm "$folder/mqtt-password" && maintainer postrm remove && [ -d "$folder" ] \
      && maintainer postrm purge && [ ! -e "$folder" ] && maintainer postrm purge; then
    pass "/etc/voltari: made root:voltari 0750 with the user, kept as changed, purged when empty"
  else
    fail "/etc/voltari: changed by a later configure, or not purged (only) when empty"
  fi
else
  fail "postinst does not make /etc/voltari root:voltari 0750: $(stat -c %F:%a "$folder" 2>&1);" \
    "$(cat "$scripts/calls" 2>/dev/null)"
fi

sed "s|/usr/bin/voltari-cli|$cli|" "$tree/usr/lib/systemd/system/voltari-collect.service" \
  >"$work/voltari-collect.service"
if verified="$(systemd-analyze verify --man=no "$work/voltari-collect.service" 2>&1)" \
    && [ -z "$verified" ]; then
  pass "voltari-collect.service: a conffile for its settings, its user, systemd-analyze verify"
else
  fail "systemd-analyze verify voltari-collect.service: $verified"
fi

# lintian: errors fail the check; warnings are printed to be judged.
lintian --fail-on error --display-level '>=warning' "$deb" 2>&1 | { grep -v 'root privileges' || true; } | tee "$work/lintian.txt" \
  && pass "lintian: no errors ($(grep -c '^W:' "$work/lintian.txt" || true) warnings)" \
  || fail "lintian reports errors"

if [ "$failures" -gt 0 ]; then
  echo "package-check: $failures FAILED" >&2
  exit 1
fi
echo "package-check: $(basename "$deb") passed"
