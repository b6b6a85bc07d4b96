#!/usr/bin/env bash
# Runs scripts/install-deps.sh against stand-ins for dpkg-query, id, sudo and
# apt-get, one case a line of the table below, and checks its exit status,
# what it asked apt-get to do and the advice it printed.
set -uo pipefail
script="$(cd "$(dirname "$0")/.." && pwd)/install-deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# stub NAME BODY: a command on the stand-in PATH.
stub() {
    printf '#!/bin/bash\n%s\n' "$2" >"$work/bin/$1"
    chmod +x "$work/bin/$1"
}

# setup INSTALLED UID SUDO APT: INSTALLED all|none; SUDO none|works|refuses;
# APT works|fails. apt-get and sudo write what they were asked into calls.
setup() {
    rm -rf "$work/bin" "$work/calls"
    mkdir -p "$work/bin"
    touch "$work/calls"
    for tool in bash grep cat env mktemp rm chmod; do ln -s "$(command -v $tool)" "$work/bin/$tool"; done
    if [ "$1" = all ]; then
        stub dpkg-query 'echo -n "install ok installed"'
    else
        stub dpkg-query 'exit 1'
    fi
    stub id "echo $2"
    case $3 in
        works) stub sudo "echo sudo \"\$*\" >>$work/calls; [ \"\$1\" = -n ] && exit 0; \"\$@\"" ;;
        refuses) stub sudo "echo sudo \"\$*\" >>$work/calls; exit 1" ;;
    esac
    if [ "$4" = works ]; then
        stub apt-get "echo apt-get \"\$*\" >>$work/calls"
    else
        stub apt-get "echo apt-get \"\$*\" >>$work/calls; exit 100"
    fi
}

failures=0
# installed uid sudo apt | exit | a line apt-get or sudo must have been asked | advice to print
while IFS='|' read -r installed uid sudo apt expectRc expectCall expectAdvice; do
    [ -z "$installed" ] && continue
    setup $installed $uid $sudo $apt
    output=$(PATH="$work/bin" bash "$script" </dev/null 2>&1)
    rc=$?
    problem=""
    [ "$rc" -eq "$expectRc" ] || problem="exit $rc, expected $expectRc"
    if [ -n "$expectCall" ] && ! grep -q -- "$expectCall" "$work/calls"; then
        problem="$problem; no call matching '$expectCall'"
    fi
    if [ -z "$expectCall" ] && grep -q "install" "$work/calls"; then
        problem="$problem; installed although it should not have"
    fi
    if [ -n "$expectAdvice" ] && ! grep -q -- "$expectAdvice" <<<"$output"; then
        problem="$problem; no advice matching '$expectAdvice'"
    fi
    if [ -n "$problem" ]; then
        echo "FAIL [$installed $uid $sudo $apt]: $problem"
        echo "$output" | sed 's/^/    /'
        failures=$((failures + 1))
    else
        echo "ok   [$installed $uid $sudo $apt]"
    fi
done <<'CASES'
all|1000|none|works|0||
none|0|none|works|0|^apt-get install -y -qq --no-install-recommends cmake .*xdg-utils$|
none|0|none|fails|1|apt-get update|apt-get update && apt-get install -y --no-install-recommends cmake
none|1000|none|works|1||sudo is not installed
none|1000|none|works|1||^  apt-get update && apt-get install -y --no-install-recommends cmake ninja-build
none|1000|refuses|works|1||sudo needs a password
none|1000|works|works|0|^sudo env DEBIAN_FRONTEND=noninteractive apt-get install .* clang-14 |
none|1000|works|fails|1|^sudo apt-get update|no network
CASES
exit $((failures > 0))
