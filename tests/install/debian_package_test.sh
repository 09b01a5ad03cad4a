#!/bin/sh
# Makes the Debian package of the build in a folder of its own and reads it
# back: name, version, section, maintainer, its dependencies, and the files
# it installs under /usr: the two programs, every manual page of man/, the
# documentation with the licence, the machine-readable copyright file made
# from LICENSE and the Debian change log whose first entry is this version.
#   debian_package_test.sh BUILD_DIR VERSION CONTACT_ADDRESS SOURCE_DIR
set -u
build=$1 version=$2 contact=$3 source=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/varkon-deb.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "$*"
    failed=1
}

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "cpack -G DEB failed"
    exit 1
fi
set -- "$work"/varkon_"$version"_*.deb
package=$1
if [ ! -f "$package" ]; then
    ls "$work"
    echo "no varkon_${version}_<architecture>.deb made"
    exit 1
fi

field() { dpkg-deb --field "$package" "$1"; }
[ "$(field Package)" = varkon ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Section)" = science ] || fail "Section: $(field Section)"
case $(field Maintainer) in
    *"<$contact>") ;;
    *) fail "Maintainer: $(field Maintainer), not <$contact>" ;;
esac
if command -v dpkg-shlibdeps >/dev/null 2>&1; then
    case $(field Depends) in
        *libc6*) ;;
        *) fail "Depends: '$(field Depends)' lacks the C library" ;;
    esac
fi
field Description | head -n 1 | grep -q . || fail "no Description"

dpkg-deb --contents "$package" | awk '{ print $1, $6 }' >"$work/contents.txt"
set -- "-rwxr-xr-x ./usr/bin/varkon" \
       "-rwxr-xr-x ./usr/bin/varkon-review" \
       "-rw-r--r-- ./usr/share/doc/varkon/README.md" \
       "-rw-r--r-- ./usr/share/doc/varkon/docs/guide.md" \
       "-rw-r--r-- ./usr/share/doc/varkon/docs/web-page.png" \
       "-rw-r--r-- ./usr/share/doc/varkon/LICENSE" \
       "-rw-r--r-- ./usr/share/doc/varkon/CHANGELOG.md" \
       "-rw-r--r-- ./usr/share/doc/varkon/copyright" \
       "-rw-r--r-- ./usr/share/doc/varkon/changelog.gz"
for page in "$source"/man/*.[1-8]; do
    name=${page##*/}
    set -- "$@" "-rw-r--r-- ./usr/share/man/man${name##*.}/$name.gz"
done
for expected in "$@"; do
    grep -qxF -- "$expected" "$work/contents.txt" || fail "the package lacks $expected"
done
outside=$(awk '$2 !~ /^\.\/usr\// && $2 != "./" { print $2 }' "$work/contents.txt")
[ -z "$outside" ] || fail "the package puts files outside /usr: $outside"

unpacked="$work/root"
dpkg-deb -x "$package" "$unpacked" || fail "dpkg-deb -x $package failed"
doc="$unpacked/usr/share/doc/varkon"

# copyright: the Debian format's header, and the licence as LICENSE has it.
copyright="$doc/copyright"
if [ -f "$copyright" ]; then
    head -n 1 "$copyright" |
        grep -qxF "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
        fail "copyright does not begin with the Format line: $(head -n 1 "$copyright")"
    holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
    grep -qxF "Copyright: $holder" "$copyright" || fail "copyright lacks 'Copyright: $holder'"
    grep -qxF "License: Expat" "$copyright" || fail "copyright lacks 'License: Expat'"
    sed -n '/^Permission /,$p' "$source/LICENSE" | sed 's/^$/./; s/^/ /' >"$work/notice.txt"
    sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 >"$work/copyright-notice.txt"
    cmp -s "$work/notice.txt" "$work/copyright-notice.txt" ||
        fail "the licence in copyright differs from the permission notice of LICENSE"
    cmp -s "$source/LICENSE" "$doc/LICENSE" || fail "the package's LICENSE differs from LICENSE"
fi

# changelog.gz: its first entry is this version's, with the maintainer.
if [ -f "$doc/changelog.gz" ]; then
    first=$(gzip -dc "$doc/changelog.gz" | head -n 1)
    [ "$first" = "varkon ($version) unstable; urgency=medium" ] ||
        fail "changelog.gz begins with '$first'"
    gzip -dc "$doc/changelog.gz" | grep -q "^ -- .*<$contact>  [A-Z][a-z][a-z], [0-9]" ||
        fail "changelog.gz has no signature line of <$contact> with a date"
fi

# The programs are stripped, the compiler's .comment section too.
for program in "$unpacked"/usr/bin/*; do
    if command -v readelf >/dev/null 2>&1; then
        sections=$(readelf -S -W "$program")
        case $sections in
            *" .symtab "*) fail "${program#"$unpacked"} is not stripped" ;;
        esac
        case $sections in
            *" .comment "*) fail "${program#"$unpacked"} keeps its .comment section" ;;
        esac
    fi
done

exit $failed
