#!/usr/bin/env python3
"""Synthesises the reverb's four built-in impulse responses from models of their rooms.

Each room is a box with a source and one or two receivers (a spaced pair for the
stereo files). Its response has two parts:

- Early reflections from the image-source model of the box: every image within
  the early window arrives after its path length, weakened by spherical
  spreading, by the reflection factor of each surface it met and by air
  absorption along the path, all per octave band. The share of each image's
  energy that the surfaces scatter is taken out of it and handed to the tail.
- A diffuse tail of noise, split into octave bands that each decay at the
  room's RT60 for that band, at the level that statistical room acoustics gives
  for the room's volume. Its share grows with the reflections the sound has
  made (the scattered energy) until it carries everything after the early
  window. Each channel has its own noise, so the stereo tails stay decorrelated.

The RT60 table of a room is its target: the surfaces' absorption per band is
derived from it (Millington's formula over the box's surfaces, with the
absorption shared among them by fixed weights, an opening absorbing its whole
area) after taking out the air's part, so the image sources and the tail
decay alike. The unit test of the impulse responses measures the same table.

The output is deterministic (fixed seeds, numpy's legacy random stream), so
running the script again reproduces the committed files byte for byte. It is
run by hand only; the files it writes are committed:

    apt-get install python3-numpy python3-scipy
    python3 tools/make_impulse_responses.py resources/
"""

import math
import sys
import wave
from dataclasses import dataclass
from pathlib import Path

import numpy as np
from scipy import signal

SPEED_OF_SOUND = 343.0                                     # m/s at 20 degrees C
BANDS = (125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0)
# Decay rates are set per node, each owning its octave.
NODES = BANDS + (16000.0,)
PEAK = 0.89                                                # peak sample, as a share of full scale
LEAD_SECONDS = 0.0005                                      # silence before the first direct sound
FADE_SECONDS = 0.02                                        # fade at the very end of the file
HALF_KERNEL = 16                                           # fractional-delay kernel: 2 * 16 taps
OPEN = None                                                # a surface that is an opening


@dataclass
class Room:
    file: str
    channels: int
    rate: int
    bits: int
    frames: int                    # chosen so that the file has its fixed byte size
    seed: int
    size: tuple                    # x (length), y (width), z (height) in metres
    source: tuple
    receivers: tuple               # one per channel
    # Share of the absorption each surface takes, in the order x = 0, x = max,
    # y = 0, y = max, floor, ceiling; OPEN for an opening.
    absorption_weights: tuple
    scattering: float              # share of the energy scattered at each reflection
    early_seconds: float           # images are followed up to this propagation time
    rt60: tuple                    # seconds per octave band, 125 Hz to 8 kHz


ROOMS = [
    # A concert hall of 16000 m3: stage at one end, an absorbing audience floor,
    # a spaced pair 0.6 m apart ten metres out.
    Room("Casa-Grande-Domes-Arizona.wav", 2, 48000, 16, 197334, 1,
         (40.0, 25.0, 16.0), (6.0, 11.0, 1.8), ((15.5, 13.2, 1.4), (15.5, 13.8, 1.4)),
         (0.8, 1.5, 1.0, 1.0, 4.0, 0.8), 0.3, 0.15,
         (2.6, 2.5, 2.3, 2.1, 1.8, 1.4, 0.9)),
    # An open-topped courtyard of 24 m by 16 m between 10 m stone walls: what
    # reaches the top leaves, the walls' flutter remains.
    Room("Humanities-Courtyard-California.wav", 1, 48000, 24, 81568, 11,
         (24.0, 16.0, 10.0), (7.5, 5.5, 1.6), ((15.0, 9.5, 1.5),),
         (1.0, 1.0, 1.0, 1.0, 0.7, OPEN), 0.15, 0.3,
         (1.4, 1.35, 1.3, 1.2, 1.05, 0.9, 0.65)),
    # A corridor 36 m long, 2.4 m wide and 3 m high. The painted block side
    # walls absorb least and scatter little, so the flutter between them rings.
    Room("Graffiti-Hallway-UC-San-Diego-California.wav", 2, 44100, 24, 94615, 7,
         (36.0, 2.4, 3.0), (6.0, 0.9, 1.7), ((14.0, 1.05, 1.55), (14.0, 1.35, 1.55)),
         (1.5, 1.5, 0.5, 0.5, 1.0, 1.0), 0.1, 0.25,
         (1.7, 1.65, 1.6, 1.5, 1.35, 1.1, 0.8)),
    # A steel engine room of 6 m by 3 m by 2.2 m: hard, bright walls; machinery
    # on the floor grating and pipes under the ceiling absorb and scatter.
    Room("B-39-Submarine-Engine-Room.wav", 1, 44100, 16, 45890, 39,
         (6.0, 3.0, 2.2), (1.3, 1.1, 1.2), ((4.1, 1.9, 1.4),),
         (1.0, 1.0, 1.0, 1.0, 2.0, 1.5), 0.4, 0.06,
         (0.55, 0.62, 0.68, 0.7, 0.66, 0.58, 0.45)),
]


def air_absorption_db_per_metre(frequency, temperature=293.15, humidity=50.0):
    """Attenuation of sound in air at sea-level pressure (ISO 9613-1)."""
    t_ref, t_triple = 293.15, 273.16
    saturation = 10.0 ** (-6.8346 * (t_triple / temperature) ** 1.261 + 4.6151)
    h = humidity * saturation
    relax_o = 24.0 + 4.04e4 * h * (0.02 + h) / (0.391 + h)
    relax_n = (temperature / t_ref) ** -0.5 * (9.0 + 280.0 * h * math.exp(-4.170 * ((temperature / t_ref) ** (-1.0 / 3.0) - 1.0)))
    f2 = frequency * frequency
    return 8.686 * f2 * (1.84e-11 * (temperature / t_ref) ** 0.5
                         + (temperature / t_ref) ** -2.5
                         * (0.01275 * math.exp(-2239.1 / temperature) / (relax_o + f2 / relax_o)
                            + 0.1068 * math.exp(-3352.0 / temperature) / (relax_n + f2 / relax_n)))


def surface_areas(size):
    lx, ly, lz = size
    return np.array([ly * lz, ly * lz, lx * lz, lx * lz, lx * ly, lx * ly])


def node_decay_rates(room):
    """Decay in dB per second at each node: the walls' part and the total with the air's.

    The nodes own whole octaves, but an octave-band measurement also hears its
    neighbours through its filters' skirts, and the slower neighbour below
    lengthens the decay it reads. So the nodes' times are tuned until the
    expected measurement of the tail gives the table; above 8 kHz the walls
    absorb as at 8 kHz and the air does the rest.
    """
    air = np.array([air_absorption_db_per_metre(f) * SPEED_OF_SOUND for f in NODES])
    target = np.array(room.rt60)

    def rates_for(times):
        walls = 60.0 / times - air[: len(BANDS)]
        if np.any(walls <= 0.0):
            raise ValueError(f"{room.file}: the air alone decays faster than the table asks")
        walls = np.append(walls, walls[-1])
        return walls + air, walls

    times = target.copy()
    for _ in range(8):
        times *= target / expected_decay_times(room, rates_for(times)[0])
    return rates_for(times)


def octave_filter(room, centre):
    """The measuring filter: fourth-order Butterworth high- and low-passes at the band edges."""
    return np.vstack([signal.butter(4, centre / math.sqrt(2.0), "highpass", fs=room.rate, output="sos"),
                      signal.butter(4, centre * math.sqrt(2.0), "lowpass", fs=room.rate, output="sos")])


def decay_time(energy, step):
    """RT60 from a band's energy envelope by Schroeder's backward integral, fitted from -5 to -25 dB."""
    curve = np.cumsum(energy[::-1])[::-1]
    level = 10.0 * np.log10(curve / curve[0])
    begin, end = np.argmax(level <= -5.0), np.argmax(level <= -25.0)
    slope = np.polyfit(np.arange(begin, end) * step, level[begin:end], 1)[0]
    return -60.0 / slope


def expected_decay_times(room, rates):
    """Octave-band RT60 that white noise decaying at the nodes' rates would measure."""
    frequencies = np.linspace(1.0, 0.5 * room.rate, 8192)
    weights = band_weights(frequencies)
    step = 0.002
    times = np.arange(0.0, room.frames / room.rate, step)
    amplitudes = 10.0 ** (-np.outer(rates, times) / 20.0)                  # nodes x times
    result = []
    for centre in BANDS:
        gain = np.abs(signal.sosfreqz(octave_filter(room, centre), frequencies, fs=room.rate)[1]) ** 2
        heard = gain > 1e-8
        energy = gain[heard] @ (weights[:, heard].T @ amplitudes) ** 2
        result.append(decay_time(energy, step))
    return np.array(result)


def reflection_factors(room, wall_rates):
    """Pressure reflection factor of each surface per node (rows: surfaces)."""
    volume = float(np.prod(room.size))
    areas = surface_areas(room.size)
    is_open = np.array([w is OPEN for w in room.absorption_weights])
    weights = np.array([0.0 if w is OPEN else w for w in room.absorption_weights])
    # Sabine's constant 24 ln 10 / c; the walls' decay in dB/s gives their T60.
    needed = 24.0 * math.log(10.0) * volume / SPEED_OF_SOUND * wall_rates / 60.0
    share = (needed - areas[is_open].sum()) / (areas * weights).sum()
    if np.any(share <= 0.0):
        raise ValueError(f"{room.file}: the opening alone absorbs more than the table allows")
    # Millington: each surface's -ln(1 - alpha) is its weight times the share.
    energy = np.exp(-np.outer(weights, share))
    energy[is_open, :] = 0.0
    return np.sqrt(energy)


def band_weights(frequencies):
    """Complementary weights of the nodes over frequency (columns sum to one).

    Each node owns its octave; quarter-octave raised-cosine crossings at the
    geometric midpoints keep a measured octave band to its own node's values.
    """
    logs = np.log2(np.maximum(frequencies, 1.0))
    half_width = 0.25
    steps = []
    for low, high in zip(NODES[:-1], NODES[1:]):
        edge = 0.5 * (math.log2(low) + math.log2(high))
        x = np.clip((logs - edge + half_width) / (2.0 * half_width), 0.0, 1.0)
        steps.append(np.sin(0.5 * math.pi * x) ** 2)
    weights = [1.0 - steps[0]]
    weights += [steps[i - 1] - steps[i] for i in range(1, len(steps))]
    weights.append(steps[-1])
    return np.array(weights)


def image_sources(room, receiver, reflection):
    """Arrival times (s) and per-node amplitudes of the images within the early window."""
    size = np.array(room.size)
    source = np.array(room.source)
    receiver = np.array(receiver)
    reach = room.early_seconds * SPEED_OF_SOUND
    coordinates, counts = [], []
    for axis in range(3):
        limit = int(math.ceil(reach / size[axis])) + 1
        index = np.arange(-limit, limit + 1)
        odd = index % 2 == 1
        position = index * size[axis] + np.where(odd, size[axis] - source[axis], source[axis])
        # Reflections off the low wall (coordinate 0) and off the high wall.
        low = np.where(index < 0, (-index + 1) // 2, index // 2)
        high = np.where(index < 0, -index // 2, (index + 1) // 2)
        coordinates.append(position - receiver[axis])
        counts.append(np.stack([low, high]))
    grid = np.meshgrid(np.arange(len(coordinates[0])), np.arange(len(coordinates[1])),
                       np.arange(len(coordinates[2])), indexing="ij")
    grid = [g.ravel() for g in grid]
    distance = np.sqrt(sum(coordinates[a][grid[a]] ** 2 for a in range(3)))
    keep = distance <= reach
    distance = distance[keep]
    hits = np.concatenate([counts[a][:, grid[a][keep]] for a in range(3)])   # 6 surfaces x images

    log_reflection = np.log(np.maximum(reflection, 1e-300))                  # surfaces x nodes; an opening: none
    log_gain = hits.T.astype(float) @ log_reflection                         # images x nodes
    air = np.array([air_absorption_db_per_metre(f) for f in NODES])
    log_gain -= np.outer(distance, air) * (math.log(10.0) / 20.0)
    amplitude = np.exp(log_gain) / distance[:, None]
    arrival = distance / SPEED_OF_SOUND
    audible = amplitude.max(axis=1) > 1e-9
    return arrival[audible], amplitude[audible]


def direct_time(room, receiver):
    return math.dist(room.source, receiver) / SPEED_OF_SOUND


def specular_share(room, receiver, times):
    """Share of the energy arriving at each time that is still specular.

    Each mean free path the sound travels after the direct sound scatters
    `scattering` of what was left; the images are faded out over the last
    30 % of the early window, and the diffuse tail takes over what they leave.
    """
    volume = float(np.prod(room.size))
    free_path = 4.0 * volume / surface_areas(room.size).sum()
    paths = np.maximum(times - direct_time(room, receiver), 0.0) * SPEED_OF_SOUND / free_path
    start = 0.7 * room.early_seconds
    fade = np.cos(0.5 * math.pi * np.clip((times - start) / (room.early_seconds - start), 0.0, 1.0)) ** 2
    return (1.0 - room.scattering) ** paths * fade


def early_part(room, receiver, reflection, shift, length, spectrum_weights, fft_length):
    arrival, amplitude = image_sources(room, receiver, reflection)
    amplitude = amplitude * np.sqrt(specular_share(room, receiver, arrival))[:, None]
    position = (arrival - shift) * room.rate
    whole = np.floor(position).astype(int)
    fraction = position - whole
    # A Kaiser-windowed sinc, band-limited just below half the rate, puts each
    # arrival between samples.
    taps = np.arange(-HALF_KERNEL + 1, HALF_KERNEL + 1)
    offset = taps[None, :] - fraction[:, None]
    cutoff = 0.9
    window = np.i0(8.0 * np.sqrt(np.clip(1.0 - (offset / (HALF_KERNEL + 1)) ** 2, 0.0, 1.0))) / np.i0(8.0)
    kernel = cutoff * np.sinc(cutoff * offset) * window
    index = whole[:, None] + taps[None, :]
    inside = (index >= 0) & (index < length)
    spectrum = np.zeros(fft_length // 2 + 1, dtype=complex)
    for node in range(len(NODES)):
        train = np.zeros(fft_length)
        np.add.at(train, index[inside], (kernel * amplitude[:, node:node + 1])[inside])
        spectrum += spectrum_weights[node] * np.fft.rfft(train)
    return np.fft.irfft(spectrum, fft_length)[:length]


def diffuse_part(room, receiver, rates, shift, length, noise, spectrum_weights, fft_length):
    volume = float(np.prod(room.size))
    times = np.arange(length) / room.rate + shift
    # The diffuse field's energy per sample, relative to a direct sound of
    # amplitude 1 / distance: 4 pi c / V per second, decaying from emission.
    level = math.sqrt(4.0 * math.pi * SPEED_OF_SOUND / (volume * room.rate))
    share = np.where(times >= direct_time(room, receiver), 1.0 - specular_share(room, receiver, times), 0.0)
    envelope_base = level * np.sqrt(share)
    spectrum = np.fft.rfft(noise, fft_length)
    out = np.zeros(length)
    for node, rate in enumerate(rates):
        band = np.fft.irfft(spectrum * spectrum_weights[node], fft_length)[:length]
        out += band * envelope_base * 10.0 ** (-rate * times / 20.0)
    return out


def synthesise(room):
    rates, walls = node_decay_rates(room)
    reflection = reflection_factors(room, walls)
    length = room.frames
    fft_length = 1 << (2 * length - 1).bit_length()
    spectrum_weights = band_weights(np.fft.rfftfreq(fft_length, 1.0 / room.rate))
    first = min(direct_time(room, r) for r in room.receivers)
    shift = first - LEAD_SECONDS
    noise = np.random.RandomState(room.seed).standard_normal((room.channels, length))
    highpass = signal.butter(2, 20.0, "highpass", fs=room.rate, output="sos")   # no DC
    fade = np.ones(length)
    fade_length = int(FADE_SECONDS * room.rate)
    fade[-fade_length:] = np.cos(0.5 * math.pi * np.arange(1, fade_length + 1) / fade_length) ** 2
    channels = []
    for receiver, channel_noise in zip(room.receivers, noise):
        response = early_part(room, receiver, reflection, shift, length, spectrum_weights, fft_length)
        response += diffuse_part(room, receiver, rates, shift, length, channel_noise, spectrum_weights, fft_length)
        channels.append(signal.sosfilt(highpass, response) * fade)
    data = np.array(channels)
    return data * (PEAK / np.abs(data).max())


def write_wav(path, data, rate, bits):
    full_scale = (1 << (bits - 1)) - 1
    values = np.ascontiguousarray(np.round(data * full_scale).astype("<i4").T)   # frames x channels
    frames = values.view(np.uint8).reshape(values.shape[0], values.shape[1], 4)[:, :, : bits // 8]
    with wave.open(str(path), "wb") as w:
        w.setnchannels(data.shape[0])
        w.setsampwidth(bits // 8)
        w.setframerate(rate)
        w.writeframes(frames.tobytes())


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else "resources")
    for room in ROOMS:
        rates, _ = node_decay_rates(room)
        write_wav(folder / room.file, synthesise(room), room.rate, room.bits)
        print(f"{room.file}: {room.channels} ch, {room.rate} Hz, {room.bits} bit, "
              f"{room.frames / room.rate:.3f} s, node RT60 " + " ".join(f"{60.0 / r:.2f}" for r in rates))


if __name__ == "__main__":
    main()
