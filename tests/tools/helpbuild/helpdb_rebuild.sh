#!/usr/bin/env bash
# The help database's place in the build:
#   1. building the target again leaves kwshelp/kelvo.hdb untouched (same modification time and
#      file);
#   2. touching one page source makes it again;
#   3. the build tool killed while it writes a new database (its ".part" file has appeared)
#      leaves the old database as it was, and no journal beside it.
#   helpdb_rebuild.sh <build folder> <source folder> <helpbuild> <kernel library>
set -euo pipefail
build=$1
source=$2
tool=$3
kernel=$4
db=$build/kwshelp/kelvo.hdb
work=$(mktemp -d)
pid=
trap 'if [[ -n $pid ]]; then kill -KILL $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; fi; rm -rf "$work"' EXIT
make_db() { cmake --build "$build" --target kelvo_help_database > "$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }; }
stamp() { stat -c '%i %y' "$1"; }
fail=0

make_db
first=$(stamp "$db")
make_db
if [[ $(stamp "$db") == "$first" ]]; then
    echo "a second build leaves the database untouched"
else
    echo "FAIL: a second build made the database again"; fail=1
fi

sleep 1.1   # a modification time of its own for the touched source
touch "$source/help/topics/help.txt"
make_db
if [[ $(stamp "$db") != "$first" ]]; then
    echo "touching a source makes the database again"
else
    echo "FAIL: touching a source did not make the database again"; fail=1
fi

cp "$db" "$work/kelvo.hdb"
cp "$db" "$work/old.hdb"
"$tool" -k "$kernel" -o "$work/kelvo.hdb" "$source/help/topics" > "$work/tool.log" 2>&1 &
pid=$!
seen=0
for _ in $(seq 1 60000); do
    if [[ -e $work/kelvo.hdb.part ]]; then seen=1; break; fi
    kill -0 $pid 2>/dev/null || break
    sleep 0.002
done
kill -KILL $pid 2>/dev/null || true
wait $pid 2>/dev/null || true
pid=
if [[ $seen -ne 1 ]]; then
    echo "FAIL: the tool ended before it wrote its new database"; cat "$work/tool.log"; fail=1
elif cmp -s "$work/kelvo.hdb" "$work/old.hdb" && [[ ! -e $work/kelvo.hdb-journal ]]; then
    echo "a build killed while it writes leaves the old database"
else
    echo "FAIL: the killed build changed the database"; fail=1
fi
[[ $fail -eq 0 ]] && echo "the help database is rebuilt as it should"
exit $fail
