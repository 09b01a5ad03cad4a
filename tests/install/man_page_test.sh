#!/bin/sh
# The manual page formats without a single groff warning, and its header
# names the project's version with the date of that version's entry in the
# change log.
#   man_page_test.sh MAN_PAGE CHANGELOG VERSION
set -u
page=$1 changelog=$2 version=$3
failed=0

warnings=$(groff -man -Tutf8 -z -ww "$page" 2>&1)
if [ $? -ne 0 ] || [ -n "$warnings" ]; then
    echo "groff -man -z -ww $page:"
    echo "$warnings"
    failed=1
fi

# .TH VARKON 1 DATE "varkon VERSION" "User Commands"
header=$(grep '^\.TH ' "$page")
page_date=$(echo "$header" | awk '{ print $4 }')
page_version=$(echo "$header" | sed -n 's/^\.TH [^"]*"varkon \([^"]*\)".*/\1/p')
if [ "$page_version" != "$version" ]; then
    echo "the manual page is of version '$page_version', the project of $version"
    failed=1
fi

# "## 1.3.0 — 2026-12-22"
entry=$(grep "^## $version " "$changelog")
entry_date=$(echo "$entry" | awk '{ print $NF }')
if [ -z "$entry" ]; then
    echo "$changelog has no entry for version $version"
    failed=1
elif [ "$page_date" != "$entry_date" ]; then
    echo "the manual page is dated $page_date, the change log's $version entry $entry_date"
    failed=1
fi

exit $failed
