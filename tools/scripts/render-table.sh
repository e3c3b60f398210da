#!/usr/bin/env bash
# Renders a fixed table of settings through quorlen-render and lists a checksum per render, so a
# change meant to keep the sound can be checked bit for bit:
#   tools/scripts/render-table.sh OUT_DIR [RENDERER]   render the table into OUT_DIR (table.sha256)
#   tools/scripts/render-table.sh --compare A B        compare two such folders; non-zero if they differ
# RENDERER defaults to build/tools/render/quorlen-render. Every quality, both modes, stereo and mono
# input, three host rates, LFO links (free and synced), feedback, freeze and varying block sizes.
set -euo pipefail

die() { echo "render-table: $*" >&2; exit 1; }

if [ "${1:-}" = "--compare" ]; then
  [ $# -eq 3 ] || die "usage: render-table.sh --compare DIR_A DIR_B"
  for d in "$2" "$3"; do [ -f "$d/table.sha256" ] || die "no table.sha256 in $d"; done
  if diff -u "$2/table.sha256" "$3/table.sha256"; then
    echo "render-table: all $(wc -l < "$2/table.sha256") renders are identical"
  else
    die "renders differ (lines above)"
  fi
  exit 0
fi

[ $# -ge 1 ] && [ $# -le 2 ] || die "usage: render-table.sh OUT_DIR [RENDERER] | --compare DIR_A DIR_B"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="$1"
renderer="${2:-$root/build/tools/render/quorlen-render}"
[ -x "$renderer" ] || die "no renderer at $renderer (build first: ./quorlen build)"
command -v python3 >/dev/null || die "python3 is needed to write the mono input"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

# A mono input: three seconds of plucked tones at 48 kHz, 16-bit.
python3 - "$out/mono-in.wav" <<'PY'
import math, struct, sys, wave
rate = 48000
frames = bytearray()
for n in range(3 * rate):
    t = n / rate
    note = int(t * 4)
    f = 220.0 * 2 ** ((note * 5 % 12) / 12.0)
    env = math.exp(-6.0 * (t * 4 - note))
    frames += struct.pack('<h', int(12000 * env * math.sin(2 * math.pi * f * t)))
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate); w.writeframes(bytes(frames))
PY

# LFO links on three knobs, one LFO synced to the host tempo.
cat > "$out/lfo.patch" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<quorlen presetName="lfo" lfoLinks="time:1 pitch:2 dryWet:3 size:4">
  <PARAM id="lfo1Shape" value="0.0"/><PARAM id="lfo1Rate" value="0.6"/><PARAM id="lfo1Depth" value="0.8"/>
  <PARAM id="lfo2Shape" value="0.4"/><PARAM id="lfo2Rate" value="0.3"/><PARAM id="lfo2Depth" value="0.5"/>
  <PARAM id="lfo3Shape" value="0.8"/><PARAM id="lfo3Sync" value="1.0"/><PARAM id="lfo3Rate" value="0.5"/>
  <PARAM id="lfo3Depth" value="0.7"/><PARAM id="lfo4Uni" value="1.0"/><PARAM id="lfo4Rate" value="0.9"/>
  <PARAM id="lfo4Depth" value="0.6"/><PARAM id="density" value="0.7"/><PARAM id="dryWet" value="80.0"/>
</quorlen>
XML

cases=()
for q in 0 1 2 3; do
  for mode in grains delay; do
    cases+=("q$q-$mode|--set quality=$q --set mode=$mode --set density=0.8 --set dryWet=90")
  done
  cases+=("q$q-mono|mono-in.wav --set quality=$q --set source=mono --set density=0.75 --set pitchRnd=40")
done
cases+=(
  "mono-delay|mono-in.wav --set quality=1 --set source=mono --set mode=delay --set feedback=50"
  "rate44-grain|--rate 44100 --set quality=1 --set density=0.9 --set size=-60"
  "rate44-delay|--rate 44100 --set quality=2 --set mode=delay --set pitch=7"
  "rate96-grain|--rate 96000 --set quality=3 --set density=0.85 --set chord=4"
  "rate96-delay|--rate 96000 --set quality=0 --set mode=delay --set density=0.3"
  "lfo-grain|--patch lfo.patch --bpm 100 --playing"
  "lfo-delay|--patch lfo.patch --set mode=delay --bpm 140 --playing --set sync=on"
  "feedback|--set quality=2 --set feedback=75 --set reverb=60 --set volume=6"
  "freeze-grain|--set quality=0 --set density=0.9 --freeze-at 2.5"
  "freeze-delay|--set quality=3 --set mode=delay --freeze-at 2"
  "random-blocks|--set quality=1 --set density=0.95 --random-blocks --block 700"
  "random-delay|--set quality=2 --set mode=delay --random-blocks --block 97 --set seed=on"
  "bergen|--patch bergen"
)

: > "$out/table.sha256"
cd "$out"
for c in "${cases[@]}"; do
  name="${c%%|*}"
  read -r -a args <<< "${c#*|}"
  input=()
  if [ "${args[0]}" = "mono-in.wav" ]; then input=(mono-in.wav); args=("${args[@]:1}"); fi
  "$renderer" "${input[@]}" "$name.wav" --tail 1.5 --format f32 "${args[@]}" >/dev/null 2>"$name.log" \
    || die "rendering $name failed: $(cat "$name.log")"
  sha256sum "$name.wav" >> table.sha256
done
echo "render-table: ${#cases[@]} renders in $out (table.sha256)"
