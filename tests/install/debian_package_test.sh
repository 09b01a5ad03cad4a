#!/bin/sh
# Makes the Debian package of the build in a folder of its own and reads it
# back: name, version, section, maintainer, its dependencies, and the files
# it installs (the two programs, their manual pages, the documentation)
# under /usr.
#   debian_package_test.sh BUILD_DIR VERSION CONTACT_ADDRESS
set -u
build=$1 version=$2 contact=$3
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
for expected in "-rwxr-xr-x ./usr/bin/varkon" \
                "-rwxr-xr-x ./usr/bin/varkon-review" \
                "-rw-r--r-- ./usr/share/man/man1/varkon.1.gz" \
                "-rw-r--r-- ./usr/share/man/man1/varkon-review.1.gz" \
                "-rw-r--r-- ./usr/share/doc/varkon/README.md" \
                "-rw-r--r-- ./usr/share/doc/varkon/CHANGELOG.md"; do
    grep -qxF -- "$expected" "$work/contents.txt" || fail "the package lacks $expected"
done
outside=$(awk '$2 !~ /^\.\/usr\// && $2 != "./" { print $2 }' "$work/contents.txt")
[ -z "$outside" ] || fail "the package puts files outside /usr: $outside"

exit $failed
