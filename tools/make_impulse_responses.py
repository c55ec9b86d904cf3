#!/usr/bin/env python3
"""Synthesises the four built-in impulse responses of the reverb.

Each is decaying, low-passed noise with a handful of early reflections, shaped
to suggest its room: a small metal engine room, a large dome, a long hallway
and an open courtyard. The output is deterministic (fixed seeds), so running
the script again reproduces the committed files byte for byte.

    python3 tools/make_impulse_responses.py resources/
"""

import math
import random
import struct
import sys
import wave
from pathlib import Path

ROOMS = [
    # file name, channels, rate, bits, seconds, RT60, low-pass Hz, reflections (ms, gain), seed
    ("B-39-Submarine-Engine-Room.wav", 1, 44100, 16, 0.5, 0.35, 6000.0,
     [(2.1, 0.7), (3.4, -0.55), (5.2, 0.45), (7.9, -0.3), (11.0, 0.25)], 39),
    ("Casa-Grande-Domes-Arizona.wav", 2, 48000, 16, 2.9, 2.6, 4500.0,
     [(18.0, 0.45), (31.0, 0.35), (47.0, -0.3), (66.0, 0.25), (90.0, 0.2)], 1),
    ("Graffiti-Hallway-UC-San-Diego-California.wav", 2, 44100, 24, 1.6, 1.3, 7000.0,
     [(4.0, 0.6), (9.5, 0.5), (15.0, 0.4), (21.0, 0.35), (27.5, 0.3), (34.0, 0.25)], 7),
    ("Humanities-Courtyard-California.wav", 1, 48000, 24, 1.3, 0.9, 9000.0,
     [(12.0, 0.35), (26.0, -0.25), (43.0, 0.2)], 11),
]


def synthesise(channels, rate, seconds, rt60, cutoff, reflections, seed):
    rng = random.Random(seed)
    length = int(seconds * rate)
    decay = math.log(1000.0) / (rt60 * rate)          # -60 dB after rt60 seconds
    alpha = 1.0 - math.exp(-2.0 * math.pi * cutoff / rate)
    fade = int(0.05 * rate)
    out = []
    for ch in range(channels):
        lp = 0.0
        samples = [0.0] * length
        samples[0] = 1.0
        for ms, gain in reflections:
            pos = int((ms + 0.37 * ch) * rate / 1000.0)
            if pos < length:
                samples[pos] += gain
        onset = int(0.004 * rate)
        for n in range(length):
            lp += alpha * (rng.uniform(-1.0, 1.0) - lp)
            envelope = math.exp(-decay * n) * min(1.0, n / onset if onset else 1.0)
            tail = min(1.0, (length - n) / fade)
            samples[n] = (samples[n] + 0.35 * lp * envelope) * tail
        out.append(samples)
    peak = max(abs(s) for ch in out for s in ch)
    return [[s * 0.89 / peak for s in ch] for ch in out]


def write_wav(path, data, rate, bits):
    channels, length = len(data), len(data[0])
    full_scale = (1 << (bits - 1)) - 1
    frames = bytearray()
    for n in range(length):
        for ch in range(channels):
            value = int(round(data[ch][n] * full_scale))
            frames += struct.pack("<i", value)[: bits // 8]
    with wave.open(str(path), "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(bits // 8)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else "resources")
    for name, channels, rate, bits, seconds, rt60, cutoff, reflections, seed in ROOMS:
        data = synthesise(channels, rate, seconds, rt60, cutoff, reflections, seed)
        write_wav(folder / name, data, rate, bits)
        print(f"{name}: {channels} ch, {rate} Hz, {bits} bit, {seconds} s")


if __name__ == "__main__":
    main()
