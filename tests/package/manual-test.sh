#!/usr/bin/env bash
# manual-test.sh RENDER MANUAL PLUGIN_TTL: the renderer's manual page lists the options of its
# --help, in the same order and with the same value names, and the parameter ids the plug-in's
# LV2 metadata gives its parameter ports.
set -euo pipefail
render="$1" manual="$2" ttl="$3"
fail() { echo "FAIL: $*" >&2; exit 1; }

# "  --set ID=VALUE          set a parameter": the left column, 26 characters wide.
from_help="$("$render" --help | awk '/^  --/ { s = substr($0, 1, 26); gsub(/^ +| +$/, "", s); print s }')"
# ".TP" then ".BI \-\-set " ID=VALUE"" (or ".B \-\-playing" for a switch).
from_manual="$(awk 'tp { sub(/^\.BI? /, ""); gsub(/"/, ""); gsub(/\\-/, "-"); gsub(/ +/, " "); print; tp = 0; next }
  /^\.TP/ { tp = 1 }' "$manual")"
[ -n "$from_help" ] || fail "--help lists no options"
[ "$from_help" = "$from_manual" ] || fail "the manual's options differ from --help:
$(diff <(echo "$from_help") <(echo "$from_manual") || true)"

# "The parameter ids ... are: time size ... limit, and lfo1Shape ... lfo1Uni (likewise lfo2 to lfo4)."
ids="$(tr '\n' ' ' <"$manual" | sed -n 's/.*The parameter ids[^:]*: \(.*\)(likewise lfo2 to lfo4).*/\1/p' | tr -d ',' \
  | tr ' ' '\n' | grep -v '^and$' | grep . || true)"
[ -n "$ids" ] || fail "the manual lists no parameter ids"
for n in 2 3 4; do ids+=$'\n'"$(grep '^lfo1' <<<"$ids" | sed "s/^lfo1/lfo$n/")"; done
ports="$(sed -n 's/.*lv2:symbol "\([^"]*\)".*/\1/p' "$ttl" \
  | grep -vxE 'input|output|audio_(in|out)_[0-9]+|enabled|freeWheeling|latency|transport')"
[ "$(sort <<<"$ids")" = "$(sort <<<"$ports")" ] || fail "the manual's parameter ids differ from the plug-in's:
$(diff <(sort <<<"$ids") <(sort <<<"$ports") || true)"
echo "$(wc -l <<<"$from_help") options and $(wc -l <<<"$ids") parameter ids as the renderer has them"
