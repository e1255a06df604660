#!/usr/bin/env bash
# tools/setup.sh counts a package as installed only for the host's architecture (or when it
# is of all architectures): a stand-in dpkg answers as a machine with the cross build's arm64
# copy of one package and the host's copy of another.
set -euo pipefail
source_dir=$1
stub=$(mktemp -d)
trap 'rm -rf "$stub"' EXIT
cat >"$stub/dpkg" <<'STUB'
#!/bin/sh
[ "$1" = --print-architecture ] && echo amd64
STUB
cat >"$stub/dpkg-query" <<'STUB'
#!/bin/sh
for last; do :; done
case $last in
  libfmt-dev) printf 'arm64 ii \n' ;;
  libpng-dev) printf 'amd64 ii \narm64 ii \n' ;;
  libgone-dev) printf 'amd64 rc \n' ;;
  fonts-dejavu-core) printf 'all ii \n' ;;
  *) exit 1 ;;
esac
STUB
chmod +x "$stub/dpkg" "$stub/dpkg-query"
PATH="$stub:$PATH"
source "$source_dir/tools/setup.sh"
failures=0
check() {
    local want=$1 package=$2 got=no
    mv_installed "$package" && got=yes
    if [ "$got" != "$want" ]; then
        echo "mv_installed $package: $got, expected $want"
        failures=$((failures + 1))
    fi
}
check no libfmt-dev          # only the arm64 copy
check yes libfmt-dev:arm64
check yes libpng-dev
check no libgone-dev         # removed, its settings kept
check yes fonts-dejavu-core
check yes fonts-dejavu-core:arm64
check no libnothing-dev
exit $((failures > 0))
