#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the installation as a desktop sees it:
# the installed programs print their usage and version, the installed wkelvo (under the
# offscreen platform) takes a statement from the documents' ddesend example, evaluates it and
# keeps its result, the desktop entry validates, a worksheet file has the worksheet MIME type in
# the installed database, and every manual page formats and names itself.
# The example sessions of docs/tools.md run against the installed programs and print what the
# document shows; the examples of the tools' manual pages end as their pages say.
#   install_test.sh <build folder> <worksheet_outline>
set -euo pipefail
build=$(realpath "$1")
outline=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
pid=
cleanup() {
    [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "install test: $*" >&2; exit 1; }
# The commands of a manual page's EXAMPLE section (between .nf and .fi), roff escapes undone.
man_example() {
    sed -n '/^\.SH EXAMPLE/,/^\.SH/{/^\.nf/,/^\.fi/p}' "$1" | sed '/^\.nf/d;/^\.fi/d;s/\\e/\\/g'
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log" || { cat "$work/install.log"; fail "cmake --install failed"; }

# What the installation holds, by the layout the programs look for.
for file in bin/wkelvo bin/kernsrv bin/vetlin bin/arcman bin/srcmend lib/kelvo/libkkernel.so \
            lib/kelvo/libddesend.so share/kwshelp/kelvo.hdb share/drivers/ps.so share/afm/tmr.afm \
            share/afm/phvr8a.afm share/latex/kelvo2e.sty share/latex/kelvo209.sty \
            share/applications/kelvo.desktop share/mime/packages/kelvo-worksheet.xml \
            share/icons/hicolor/48x48/apps/kelvo.png; do
    [[ -s $prefix/$file && ! -L $prefix/$file ]] || fail "$file is not installed as a file"
done
identify -format '%w %h\n' "$prefix/share/icons/hicolor/256x256/apps/kelvo.png" | grep -qx '256 256' \
    || fail "the 256 x 256 icon has another size"

# The programs run from the prefix alone, with the project's libraries from lib/kelvo.
"$prefix/bin/wkelvo" --version | grep -qx "wkelvo (Kelvo) [0-9.]*" || fail "wkelvo --version"
"$prefix/bin/wkelvo" --help | grep -q "^Usage: wkelvo " || fail "wkelvo --help"
for tool in vetlin arcman srcmend; do
    ldd "$prefix/bin/$tool" | grep -q "not found" && fail "$tool misses a library"
done

# The documents' sessions of the console tools, run from the prefix.
python3 "$here/doc_sessions.py" "$prefix/bin" "$source/docs/tools.md" || fail "a session of docs/tools.md prints otherwise"

# The ddesend example, built as docs/tools.md says; the document shows the file's code.
cp "$source/docs/examples/ddesend_send.c" "$work/"
# A sanitizer build's library loads only into a program built with the same sanitizers.
sanitize=()
ldd "$prefix/lib/kelvo/libddesend.so" | grep -q libasan && sanitize=(-fsanitize=address,undefined)
(cd "$work" && cc "${sanitize[@]}" -o ddesend_send ddesend_send.c -ldl) || fail "the ddesend example does not build"
shown=$(sed -n '/^```c$/,/^```$/p' "$source/docs/tools.md" | sed '1d;$d')
[[ $shown == "$(sed -n '/^#include <dlfcn.h>/,$p' "$work/ddesend_send.c")" ]] || fail "docs/tools.md shows another ddesend example"

# The installed wkelvo on a worksheet: the ddesend example finds it through the registry and
# hands it a statement; the program evaluates it, and at SIGTERM saves the modified worksheet
# beside itself with the result in it (the statement goes to a new worksheet, saved in the
# current folder, when the first one's session was still starting).
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME/orvane" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[Options]\nLast Revision Startup=0\n' > "$XDG_CONFIG_HOME/rezuru5.ini"
cat > "$XDG_CONFIG_HOME/orvane/registry.ini" <<INI
[Software\\Orvane\\DDE Services]
CONNECT_TO=Kelvo
[Software\\Orvane\\Kelvo\\DDE Services]
APPNAME=wkelvo
EXEPATH=$prefix/bin/wkelvo
INI
cp "$source/app/demo/sample.kws" "$work/w.kws"
export LSAN_OPTIONS=suppressions=$source/tests/data/app/lsan.supp
# An empty GUI script: the program runs as under a test, so that at SIGTERM no dialog waits for
# an answer and the modified worksheet is saved beside itself.
: > "$work/no-answers.txt"
export WKELVO_GUI_SCRIPT=$work/no-answers.txt
(cd "$work" && exec "$prefix/bin/wkelvo" "$work/w.kws" -nosplash > "$work/wkelvo.log" 2>&1) &
pid=$!
socket=$XDG_RUNTIME_DIR/wkelvo-dde/wkelvo
for ((try = 0; try < 600; try++)); do [[ -S $socket ]] && break; sleep 0.2; done
[[ -S $socket ]] || { cat "$work/wkelvo.log"; fail "the installed wkelvo did not start its service"; }
# Waits at least two seconds and then until the program has been quiet (under 5 % of a
# processor) for a second, at most a minute: a loaded machine makes the wait longer, not wrong.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
wait_quiet() {
    local before now waited
    before=$(cpu_ticks)
    for ((waited = 1; waited <= 60; waited++)); do
        sleep 1
        now=$(cpu_ticks)
        ((waited >= 2 && now - before <= $(getconf CLK_TCK) / 20)) && break
        before=$now
    done
}
# The service listens from early in the start-up but answers from the event loop, which the
# start-up keeps busy: the example waits 2 s for an answer and otherwise starts a program of its
# own, so on a loaded machine the send waits until the start-up is over.
wait_quiet
(cd "$work" && ./ddesend_send "$prefix/lib/kelvo/libddesend.so" '6*7;') | grep -qx "SendDDEMath: 0" || fail "the ddesend example was refused"
# The statement runs once the session has started.  Nothing outside shows when it has run.
wait_quiet
kill -TERM "$pid"
wait "$pid" || { cat "$work/wkelvo.log"; fail "wkelvo ended with a failure"; }
pid=
found=
for saved in "$work"/*.recovered*.kws; do
    [[ -s $saved ]] || continue
    "$outline" "$saved" > "$work/outline.txt" || fail "the saved worksheet $saved does not load"
    grep -q '^ *MATH 42$' "$work/outline.txt" && found=$saved
done
[[ -n $found ]] || { cat "$work/wkelvo.log"; fail "no saved worksheet holds the result 42"; }
echo "the installed wkelvo evaluated 6*7; sent by the ddesend example"

# The desktop entry.
validation=$(desktop-file-validate "$prefix/share/applications/kelvo.desktop" 2>&1) || fail "desktop-file-validate: $validation"
[[ -z $validation ]] || fail "desktop-file-validate: $validation"
grep -qx "MimeType=text/x-kelvo-worksheet;" "$prefix/share/applications/kelvo.desktop" || fail "the entry's MIME type"

# The MIME type, from the installed database alone.
XDG_DATA_DIRS=$prefix/share update-mime-database "$prefix/share/mime"
cp "$source/app/demo/sample.kws" "$work/sample.kws"
type=$(XDG_DATA_HOME=$prefix/share XDG_DATA_DIRS=$prefix/share xdg-mime query filetype "$work/sample.kws")
[[ $type == text/x-kelvo-worksheet ]] || fail "sample.kws has the type '$type'"
echo "xdg-mime: sample.kws is $type"

# Every manual page: formats without a warning and names itself for the index.
for page in wkelvo kernsrv vetlin arcman srcmend; do
    file=$prefix/share/man/man1/$page.1
    [[ -s $file ]] || fail "$page.1 is not installed"
    warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 > "$work/$page.txt")
    [[ -z $warnings ]] || fail "$page.1: $warnings"
    grep -q "^NAME" "$work/$page.txt" || fail "$page.1 has no NAME section"
    lexgrog "$file" | grep -q "\"$page - " || fail "lexgrog does not find $page's name"
done

# The EXAMPLE of each tool's manual page, run from the prefix in a folder of its own: it ends
# with the status its EXIT STATUS section gives for it (vetlin finds an undeclared local).
for row in "arcman 0" "srcmend 0" "vetlin 2"; do
    read -r page status <<< "$row"
    example=$(man_example "$source/man/$page.1")
    [[ -n $example ]] || fail "$page.1 has no example"
    mkdir "$work/example-$page"
    got=0
    (cd "$work/example-$page" && PATH=$prefix/bin:$PATH bash -e -c "$example") > "$work/example-$page.log" 2>&1 || got=$?
    [[ $got == "$status" ]] || { cat "$work/example-$page.log"; fail "the example of $page.1 ends with $got, not $status"; }
done
echo "The manual pages' examples run"
echo "The installation works from $prefix"
