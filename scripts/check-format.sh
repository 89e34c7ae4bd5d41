#!/bin/sh
# Checks that C and C++ sources are laid out as .clang-format describes; names
# every file that is not and fails.
#   scripts/check-format.sh            every .c, .cpp and .h file of the tree
#   scripts/check-format.sh FILE...    the files named
# To lay a file out: clang-format -i FILE. The style was tuned with
# clang-format 14 (Debian 12); other versions may place a few breaks otherwise.
set -eu
cd "$(dirname "$0")/.."

if [ $# -eq 0 ]; then
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        set -- $(git ls-files '*.c' '*.cpp' '*.h')
    else
        set -- $(find . -path ./build -prune -o -path './build-*' -prune -o \
            \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print | sort)
    fi
fi

# One clang-format run for all files; it reports the first misplaced spot of
# each file that differs from its formatted self.
if report=$(clang-format --style=file --dry-run --Werror --ferror-limit=1 "$@" 2>&1); then
    echo "check-format: $# files laid out as .clang-format describes"
    exit 0
fi
unformatted=$(echo "$report" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ -z "$unformatted" ]; then
    echo "$report" >&2
    echo "check-format: clang-format failed" >&2
    exit 2
fi
echo "$unformatted" | sed 's/^/    not formatted: /'
echo "check-format: $(echo "$unformatted" | wc -l) of $# files are not laid out as .clang-format describes" \
    "($(clang-format --version | sed 's/^.*version \([0-9.]*\).*/clang-format \1/')); clang-format -i FILE lays one out"
exit 1
