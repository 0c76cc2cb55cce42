#!/usr/bin/env bash
# Runs one test against a private PulseAudio daemon that ends with it: its own runtime
# folder and home, no default script (-n), and only what the voice tests need:
#   probe      null sink, stereo (its monitor is what a test records)
#   inject     mono remap sink on probe's left channel (what a microphone hears)
#   spk_probe  mono remap sink on probe's right channel (the loudspeaker)
#   mic_probe  mono remap source on probe.monitor's left channel (the microphone)
# and for the echo tests (a loopback from spk_echo into inject is the test's own):
#   spk_echo   mono null sink at -6 dB: a loudspeaker whose sound reaches mic_probe
#   mic_b      mono null sink; mic_b_probe, the remap source on its monitor, is a
#              second microphone (another talker's)
# The user's own sound server is never touched.
set -euo pipefail
home=$(mktemp -d)
chmod 700 "$home"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
       XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR/pulse"
chmod 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER PULSE_SINK PULSE_SOURCE PULSE_COOKIE

cat >"$home/rig.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/pulse/native
load-module module-null-sink sink_name=probe format=s16le rate=48000 channels=2 channel_map=front-left,front-right
load-module module-remap-sink sink_name=inject master=probe channels=1 channel_map=mono master_channel_map=front-left remix=no
load-module module-remap-sink sink_name=spk_probe master=probe channels=1 channel_map=mono master_channel_map=front-right remix=no
load-module module-remap-source source_name=mic_probe master=probe.monitor channels=1 channel_map=mono master_channel_map=front-left remix=no
load-module module-null-sink sink_name=spk_echo format=s16le rate=48000 channels=1 channel_map=mono
# 52016 of 65536 on PulseAudio's cubic scale is half the amplitude: -6 dB.
set-sink-volume spk_echo 52016
load-module module-null-sink sink_name=mic_b format=s16le rate=48000 channels=1 channel_map=mono
load-module module-remap-source source_name=mic_b_probe master=mic_b.monitor channels=1 channel_map=mono master_channel_map=mono remix=no
set-default-sink spk_probe
set-default-source mic_probe
PA

pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
    --log-target=file:"$home/pulse.log" -F "$home/rig.pa" &
daemon=$!
stop() {
    kill "$daemon" 2>/dev/null || true
    wait "$daemon" 2>/dev/null || true
    rm -rf "$home"
}
trap stop EXIT

# Up when it answers and knows the microphone; bounded, and a dead daemon ends at once.
for _ in $(seq 1 200); do
    if pactl list short sources 2>/dev/null | grep -q mic_probe; then
        break
    fi
    if ! kill -0 "$daemon" 2>/dev/null; then
        echo "run-audio: pulseaudio did not start" >&2
        cat "$home/pulse.log" >&2 || true
        exit 1
    fi
    sleep 0.05
done
if ! pactl list short sources 2>/dev/null | grep -q mic_probe; then
    echo "run-audio: pulseaudio did not come up in 10 s" >&2
    cat "$home/pulse.log" >&2 || true
    exit 1
fi

set +e
"$@"
status=$?
exit $status
