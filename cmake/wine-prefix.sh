#!/bin/sh
# Makes the Wine prefix of one Windows build ($WINEPREFIX, of $WINEARCH) before its tests run, so
# that parallel tests do not race to create it. Each build has a prefix and a Wine server of its
# own, so the 32-bit and the 64-bit tests can run side by side.
set -e
[ -f "$WINEPREFIX/system.reg" ] && exit 0
wine wineboot --init < /dev/null > /dev/null 2>&1
# The server and services started for it outlive wineboot; wait until they are gone, so that no
# test inherits them half set up.
wineserver -w
grep -q "^#arch=$WINEARCH" "$WINEPREFIX/system.reg"
