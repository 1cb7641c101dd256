#!/usr/bin/env bash
# Writes core/src/platform/windows_zones.inc, the IANA name of every Windows time zone, from the Unicode
# CLDR's windowsZones.xml (Debian: unicode-cldr-core); the Windows programs take the zone of
# Windows' settings by it when TZ is unset. Run again when a newer CLDR names more zones.
set -euo pipefail
cd "$(dirname "$0")/.."
xml=${1:-/usr/share/unicode/cldr/common/supplemental/windowsZones.xml}
[ -r "$xml" ] || { echo "windows-zones.sh: no $xml (apt-get install unicode-cldr-core)" >&2; exit 1; }
{
  echo "// Made by scripts/windows-zones.sh from the Unicode CLDR's windowsZones.xml: each Windows"
  echo "// zone's key name and the IANA zone of its territory 001."
  sed -n 's|.*<mapZone other="\([^"]*\)" territory="001" type="\([^" ]*\)"/>.*|{"\1", "\2"},|p' "$xml" | LC_ALL=C sort
} >core/src/platform/windows_zones.inc
echo "core/src/platform/windows_zones.inc: $(grep -c '^{' core/src/platform/windows_zones.inc) zones"
