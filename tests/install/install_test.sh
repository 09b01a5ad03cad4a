#!/bin/sh
# Installs the build into a fresh prefix and uses what was installed: the
# program converts the example night into the expected result, byte for byte,
# with status 0 and nothing on its output; it shows the help text of this
# version; varkon-review lists the night's lines to complete by hand; man
# finds both pages under the prefix.
#   install_test.sh BUILD_DIR SOURCE_DIR VERSION_TEXT CONTACT_ADDRESS
# The example is examples/night.sum with examples/night.expected when both
# exist, else the worked example of the end-to-end tests.
set -u
build=$1 source=$2 version_text=$3 contact=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/varkon-install.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "$*"
    failed=1
}

prefix="$work/prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "cmake --install $build --prefix $prefix failed"
    exit 1
fi

program="$prefix/bin/varkon"
[ -x "$program" ] || fail "no program at $program"
reviewer="$prefix/bin/varkon-review"
[ -x "$reviewer" ] || fail "no program at $reviewer"
for page in varkon varkon-review; do
    [ -f "$prefix/share/man/man1/$page.1.gz" ] || [ -f "$prefix/share/man/man1/$page.1" ] ||
        fail "no manual page of $page in $prefix/share/man/man1"
done
for doc in README.md LICENSE CHANGELOG.md; do
    [ -f "$prefix/share/doc/varkon/$doc" ] || fail "no $doc in $prefix/share/doc/varkon"
done
[ -x "$program" ] || exit 1

if [ -f "$source/examples/night.sum" ] && [ -f "$source/examples/night.expected" ]; then
    observations="$source/examples/night.sum" expected="$source/examples/night.expected"
else
    observations="$source/tests/e2e/fixtures/worked-example.sum"
    expected="$source/tests/e2e/fixtures/worked-example.expected"
fi

# Out of the way of any terminal: setsid leaves the program without one, so
# the cleared screen and the help text cannot reach the terminal that runs
# the tests, and the help comes to the error stream instead.
cd "$work"
setsid -w "$program" "$observations" result.txt >stdout.txt 2>stderr.txt </dev/null
status=$?
[ $status -eq 0 ] || fail "converting $observations ended with status $status: $(cat stdout.txt)"
[ -s stdout.txt ] && fail "converting printed on standard output: $(cat stdout.txt)"
[ -s stderr.txt ] && fail "converting wrote to the console: $(cat stderr.txt)"
if ! cmp "$expected" result.txt; then
    fail "the result of $observations differs from $expected"
    diff "$expected" result.txt | head -20
fi

# The review of the same night: its findings, one a line, then the summary,
# and status 1, as the example has estimates to complete by hand.
if [ -x "$reviewer" ]; then
    "$reviewer" "$observations" >review.txt 2>stderr.txt </dev/null
    status=$?
    [ $status -eq 1 ] || fail "reviewing $observations ended with status $status: $(cat stderr.txt)"
    [ -s stderr.txt ] && fail "reviewing wrote to the error stream: $(cat stderr.txt)"
    lone=$(grep -cE "^$observations:[0-9]+:([0-9]+:)? warning: lone V to complete by hand" review.txt)
    cr=$(printf '\r')
    expected_lone=$(grep -c "      V.$cr\$" "$expected")
    [ "$lone" -eq "$expected_lone" ] ||
        fail "the review lists $lone lines to complete by hand, the result has $expected_lone"
    summary=$(tail -n 1 review.txt)
    case $summary in
        "$observations: "*" rows, "*" result lines, $expected_lone lines to complete by hand, "*) ;;
        *) fail "the review ends with '$summary'" ;;
    esac
    "$reviewer" "$work/missing.sum" >stdout.txt 2>stderr.txt </dev/null
    status=$?
    [ $status -eq 2 ] || fail "reviewing a missing file ended with status $status"
    [ "$(cat stderr.txt)" = "varkon-review: $work/missing.sum: cannot be read: there is no such file" ] ||
        fail "reviewing a missing file said: $(cat stderr.txt)"
fi

setsid -w "$program" >stdout.txt 2>help.txt </dev/null
status=$?
[ $status -eq 0 ] || fail "the help text ended with status $status"
[ -s stdout.txt ] && fail "the help text came to standard output"
first=$(head -n 1 help.txt | tr -d '\r')
[ "$first" = "Program varkon ver. $version_text" ] ||
    fail "the help text begins with '$first', not 'Program varkon ver. $version_text'"
last=$(tail -n 1 help.txt | tr -d '\r')
[ "$last" = "$contact" ] || fail "the help text ends with '$last', not '$contact'"

if command -v man >/dev/null 2>&1; then
    for page in varkon varkon-review; do
        found=$(MANPATH="$prefix/share/man" man -w "$page" 2>&1)
        case $found in
            "$prefix/share/man/man1/$page.1"*) ;;
            *) fail "man -w $page under $prefix/share/man: $found" ;;
        esac
    done
fi

exit $failed
