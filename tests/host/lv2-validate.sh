#!/bin/sh
# lv2-validate.sh BUNDLE: the bundle's Turtle files against the installed LV2 specifications; any
# error fails (warnings are shown).
out=$(lv2_validate "$1"/*.ttl 2>&1)
rc=$?
printf '%s\n' "$out"
[ "$rc" -eq 0 ] && ! printf '%s\n' "$out" | grep -q '^error'
