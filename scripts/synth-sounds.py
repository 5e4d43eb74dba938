import math, struct, sys, wave
def write(path, rate, channels, seconds, tone, lead=0.15, tail=0.15, silent=False):
    frames = []
    total = int((lead + seconds + tail) * rate)
    for n in range(total):
        t = n / rate - lead
        v = 0.0
        if 0 <= t < seconds and not silent:
            v = tone(t, seconds)
        s = max(-32767, min(32767, int(v * 32767)))
        if channels == 1:
            frames.append(struct.pack('<h', s))
        else:
            # the right channel a little quieter, so both are kept
            frames.append(struct.pack('<hh', s, int(s * 0.6)))
    w = wave.open(path, 'wb'); w.setnchannels(channels); w.setsampwidth(2); w.setframerate(rate)
    w.writeframes(b''.join(frames)); w.close()

def chime(t, d):
    # three bell-like notes (a rising A major arpeggio) with soft attack and exponential decay
    def bell(t0, f):
        u = t - t0
        if u < 0: return 0.0
        env = min(1.0, u / 0.01) * math.exp(-u * 2.5)
        return env * (math.sin(2*math.pi*f*u) + 0.35*math.sin(2*math.pi*2*f*u) + 0.12*math.sin(2*math.pi*3.01*f*u))
    v = 0.3 * bell(0.0, 659.25) + 0.3 * bell(0.28, 880.0) + 0.3 * bell(0.56, 1108.73)
    fade = min(1.0, (d - t) / 0.05)
    return v * fade * 1.4

def tone(t, d):
    return 0.5 * math.sin(2*math.pi*440*t) * min(1.0, (d - t) / 0.02, t / 0.02)

write('avatar.wav', 44100, 1, 2.0, chime)
write('mono44.wav', 44100, 1, 0.3, tone, 0.1, 0.1)
write('stereo48.wav', 48000, 2, 0.3, tone, 0.1, 0.1)
write('silent.wav', 44100, 1, 0.3, tone, 0.1, 0.1, silent=True)
