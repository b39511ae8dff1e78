#!/usr/bin/env bash
# The sources and the README speak of Windows, the platform or earlier
# versions by name: "the original program / platform / devices" tells a
# reader of this project nothing.
set -u
root=$1
hits=$(grep -rnIiE "\boriginal( +(program|platform|devices?|application|software|system|version)s?\b|$)" \
    "$root/README.md" "$root/src" "$root/docs" 2>/dev/null)
if [ -n "$hits" ]; then
    echo "$hits"
    exit 1
fi
echo "own terms: ok"
