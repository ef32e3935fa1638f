#!/usr/bin/env bash
# Prints the options that `qvtouch --help` lists, one a line with its description after a tab, sorted: each
# name of an option on a line of its own ("-0, --null" gives two lines), without its value ("-p:<str>" is
# -p), and without the capital twins of the option letters, which the completions do not offer.
#
# Usage: help_options.sh path/to/qvtouch
set -euo pipefail
LC_ALL=C LANG=C LANGUAGE='' "$1" --help | while IFS=$'\t' read -r names description; do
    [[ $names == "  -"* && -n $description ]] || continue
    read -ra names <<<"${names//,/ }"
    for name in "${names[@]}"; do
        name=${name%%[:=]*}
        [[ $name == -[A-Z] ]] || printf '%s\t%s\n' "$name" "$description"
    done
done | LC_ALL=C sort
