#!/bin/sh
# scripts/check-install.sh PREFIX: checks what `cmake --install` put under PREFIX (for example
# build-release/staging/usr): every file is there, the desktop entry, AppStream metadata and
# MIME type pass their validators, the MIME database built from them knows *.qva files and their
# icon, bash-completion loads qvatool's completion, the icon's PNG sizes are the SVG's rendering,
# the man pages format without warnings, and the programs, man pages, AppStream release and
# CHANGELOG.md carry one version. scripts/test.sh runs it on its staging install.
set -eu
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: scripts/check-install.sh PREFIX" >&2
  exit 2
fi
PREFIX="$(cd "$1" && pwd)"
cd "$(dirname "$0")/.."
APP_ID="$(sed -n 's/^set(QVA_APP_ID \(.*\))$/\1/p' CMakeLists.txt)"
SIZES="$(sed -n 's/^set(QVA_ICON_SIZES \(.*\))$/\1/p' CMakeLists.txt)"
SHARE="$PREFIX/share"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
failed=0
fail() {
  echo "check-install: $*" >&2
  failed=1
}

# Every file, where the desktop and man look for it.
expected="bin/qvaview bin/qvatool
share/applications/$APP_ID.desktop share/metainfo/$APP_ID.metainfo.xml share/mime/packages/qvaview.xml
share/icons/hicolor/scalable/apps/$APP_ID.svg
share/bash-completion/completions/qvatool
share/man/man1/qvaview.1 share/man/man1/qvatool.1"
# A man page for each command that qvatool --help lists.
commands="$("$PREFIX/bin/qvatool" --help | awk '/^Commands:$/ { on = 1; next } on && /^$/ { exit } on && /^  [a-z]/ { print $1 }')"
for command in $commands; do expected="$expected share/man/man1/qvatool-$command.1"; done
for size in $SIZES; do expected="$expected share/icons/hicolor/${size}x$size/apps/$APP_ID.png"; done
for file in $expected; do
  [ -f "$PREFIX/$file" ] || fail "missing $file"
done

# The validators.
desktop-file-validate "$SHARE/applications/$APP_ID.desktop" || fail "desktop entry does not validate"
appstreamcli validate --no-net --explain "$SHARE/metainfo/$APP_ID.metainfo.xml" >"$WORK/appstream.txt" 2>&1 ||
  { cat "$WORK/appstream.txt" >&2; fail "AppStream metadata does not validate"; }
xmllint --noout "$SHARE/mime/packages/qvaview.xml" || fail "MIME type is not well-formed XML"

# The MIME database that the desktop builds from the package file: the glob, the magic text and
# the icon name must all be in it.
mkdir -p "$WORK/mime/packages"
cp "$SHARE/mime/packages/qvaview.xml" "$WORK/mime/packages/"
update-mime-database "$WORK/mime" >"$WORK/mime.txt" 2>&1 || { cat "$WORK/mime.txt" >&2; fail "update-mime-database failed"; }
grep -qx '50:application/x-kelvora-qva:\*\.qva' "$WORK/mime/globs2" || fail "MIME database has no *.qva glob"
grep -q 'Morvek Game Lib\.' "$WORK/mime/magic" || fail "MIME database has no magic for QVA archives"
grep -qx "application/x-kelvora-qva:$APP_ID" "$WORK/mime/icons" || fail "MIME type does not name the icon $APP_ID"
grep -qx "Icon=$APP_ID" "$SHARE/applications/$APP_ID.desktop" || fail "desktop entry does not name the icon $APP_ID"

# bash-completion finds the completion where it was installed, as it does for a user whose
# XDG_DATA_DIRS names the prefix.
XDG_DATA_DIRS="$SHARE" bash --norc -c 'source /usr/share/bash-completion/bash_completion &&
  __load_completion qvatool && complete -p qvatool' >/dev/null 2>&1 ||
  fail "bash-completion does not load the completion of qvatool from $SHARE"

# Each PNG is its size and what the SVG renders to at that size (scripts/render-icons.sh).
for size in $SIZES; do
  png="$SHARE/icons/hicolor/${size}x$size/apps/$APP_ID.png"
  [ -f "$png" ] || continue
  [ "$(identify -format '%wx%h' "$png")" = "${size}x$size" ] || fail "$png is not ${size}x$size"
  rsvg-convert --width "$size" --height "$size" data/icons/qvaview.svg --output "$WORK/icon.png"
  differing="$(compare -metric AE "$png" "$WORK/icon.png" null: 2>&1 || true)"
  [ "$differing" = "0" ] || fail "$png differs from the SVG's rendering in $differing pixels: run scripts/render-icons.sh"
done

# Man pages format without a warning (lintian's way of reading them).
for page in "$SHARE"/man/man1/*.1; do
  warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "$page: $warnings"
done

# One version and date: the programs, the man pages, the AppStream release and the changelog.
version="$("$PREFIX/bin/qvaview" --version 2>/dev/null | sed -n 's/^qvaview //p')"
"$PREFIX/bin/qvatool" --version | grep -qx "qvatool $version" || fail "qvatool does not report qvaview's version $version"
release="$(sed -n 's/^## \([^ ]*\) - \([0-9-]*\)$/\1 \2/p' CHANGELOG.md | head -n 1)"
[ "$release" = "$version ${release#* }" ] || fail "CHANGELOG.md's top entry is not version $version"
date="${release#* }"
grep -q "<release version=\"$version\" date=\"$date\"" "$SHARE/metainfo/$APP_ID.metainfo.xml" ||
  fail "AppStream metadata has no release $version of $date"
for page in "$SHARE"/man/man1/*.1; do
  head -n 1 "$page" | grep -q " \"$date\" \"[a-z]* $version\" " || fail "$page's header is not $version of $date"
done

if [ "$failed" -ne 0 ]; then exit 1; fi
echo "check-install: $PREFIX: desktop entry, AppStream, MIME type, completion, icon sizes, man pages, version $version: all good"
