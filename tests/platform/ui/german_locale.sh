#!/bin/sh
# Runs the dialog data tests of numbers with LC_ALL=de_DE.UTF-8 in the
# environment (a comma as decimal point), the locale built here when the
# system has none.
binary=$1
dir=$(mktemp -d /tmp/tw_locale_XXXXXX) || exit 1
trap 'rm -rf "$dir"' EXIT
if ! LC_ALL=de_DE.UTF-8 locale -k decimal_point 2>/dev/null | grep -q '","'; then
    localedef -i de_DE -f UTF-8 "$dir/de_DE.UTF-8" >/dev/null 2>&1 || { echo "no de_DE locale"; exit 1; }
    export LOCPATH="$dir"
fi
LC_ALL=de_DE.UTF-8 TW_EXPECT_COMMA=1 QT_QPA_PLATFORM=offscreen "$binary" --gtest_filter='DialogDataTest.Doubles*'
