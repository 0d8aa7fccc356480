#!/usr/bin/env python3
"""Noisy-speech material and cut scoring for the quorrin noise benchmark.

  quorrin-noise.py make WORKDIR [--seconds S] [--seed N] [--voices en,en-us]
                   [--levels "-70 -60 ..."] [--rise "-40 -30"] [--music -35]
                   [--room -50] [--fan -40] [--speakers "12 -50"]
                   [--applause -45] [--step "-50 -35"] [--intro "120 -45"]
      Speaks phrases with espeak-ng (voices drawn from --voices), joins them
      with pauses of known length (0.3 to 2 s) and short gaps inside phrases
      (under 0.3 s), brings the speech to -20 dBFS RMS, and writes with ffmpeg
      into WORKDIR, 44100 frames per second, mono, 16-bit:
        clean.wav          the speech alone;
        noise<L>.wav       with pink noise at L dBFS RMS, for each of --levels;
        rise<A><B>.wav     with pink noise rising evenly from A to B dBFS RMS
                           over the recording (--rise, empty for none);
        music<M>.wav       with a bed of piano-like chords and a melody at M
                           dBFS RMS and pink noise at -60 dBFS (--music);
        room<R>.wav        with pink noise at R dBFS, a fan hum 2 dB above it,
                           and clicks and door slams inside pauses (--room);
        fan<F>.wav         with the noise of a fan at F dBFS RMS (rumble,
                           blade tones, hiss) whose level drifts by a few dB
                           over tens of seconds, and clicks in pauses (--fan);
        speakers<G>.wav    two speakers taking turns of one to four phrases,
                           the second G dB quieter, over pink noise (--speakers
                           "G NOISE");
        applause<A>.wav    with applause bursts in the long pauses (made every
                           40-80 s when --applause is given) over pink noise
                           at A dBFS;
        step<A><B>.wav     two recordings joined: pink noise at A dBFS up to
                           a pause in the middle, at B dBFS from there on
                           (--step "A B");
        intro<S>.wav       music alone for the first S seconds (to the end of
                           the phrase under way there; the speech before is
                           left out), then the speech, with pink noise all
                           through (--intro "S NOISE");
      and WORKDIR/truth.json: the phrases, the pauses between them, the
      sounding 10 ms windows of the clean speech, the transients (clicks,
      slams, applause) and stretches of music without speech of each file,
      and the measured levels of what was mixed in.

  quorrin-noise.py files WORKDIR
      Lists the recordings of WORKDIR (names without .wav), one a line.

  quorrin-noise.py score WORKDIR LISTING [--label TEXT] [--max S --tolerance S]
                   [--record FILE --material M --file F --config C]
      Reads a listing of parts (quorrin's standard output: path, tab,
      start - end) and scores its cuts against truth.json: cuts inside known
      pauses, inside the short gaps of a phrase, inside sounding speech,
      within 50 ms of a transient, and the distance of the cuts in pauses from
      the pause middle. Prints one row; with --record also appends it, as a
      line of JSON, to FILE.

  quorrin-noise.py summary RECORD
      For every recording kind and quorrin configuration in RECORD: the cuts
      of all materials together and the spread between materials.

Only the Python standard library is used; espeak-ng and ffmpeg run as
programs.
"""

import argparse
import array
import json
import math
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
import wave

SPEECH_RATE = 22050          # espeak-ng's own rate; the mix is resampled
OUT_RATE = 44100
SPEECH_RMS_DB = -20.0        # level of the speech while it sounds
SOUND_DB = -50.0             # a 10 ms window of the clean speech above this sounds
TRANSIENT_MARGIN = 0.05      # a cut this close to a click or a slam is "near" it

CLAUSES = [
    "today we look at how the signal moves through the system",
    "the first part of the talk is about measurement",
    "every sensor has a little noise of its own",
    "so we take many samples and average them",
    "this gives us a much steadier value",
    "but averaging also hides the fast changes",
    "which is why the window length matters so much",
    "let me show you what happens on the next slide",
    "here the blue line is the raw reading",
    "and the red line is the filtered one",
    "you can see the delay that the filter adds",
    "a shorter window follows the signal more closely",
    "a longer window is quieter but it lags behind",
    "there is no single right answer for every case",
    "it depends on what you want to learn from the data",
    "now think about a recording of a lecture like this one",
    "the room has a fan and the projector hums",
    "the microphone picks up all of that as well",
    "between sentences the level never drops to zero",
    "a program that waits for true silence will wait forever",
    "so it has to learn what quiet means in this room",
    "one way is to look at the quietest moments",
    "and to call anything near them a pause",
    "the question is how near is near enough",
    "if the margin is too small the noise breaks every pause",
    "if it is too large the soft sounds of speech count as quiet",
    "we will come back to this trade off at the end",
    "first a few words about the history of the method",
    "the idea goes back to early telephone systems",
    "engineers wanted to stop sending anything while nobody spoke",
    "that saved a lot of capacity on long lines",
    "the same trick is used in mobile phones today",
    "let us now turn to the practical part",
    "please open the notebook that you downloaded",
    "the first cell loads the recording",
    "the second cell computes the level of each window",
    "run both cells and tell me what you see",
    "most of you should get a histogram with two hills",
    "the left hill is the room and the right hill is the voice",
    "the valley between them is where the threshold belongs",
]

FF = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y"]


def speak(text, voice, speed, pitch, path):
    subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "-p", str(pitch), "-w", path, text],
                   check=True)
    with wave.open(path, "rb") as w:
        if w.getframerate() != SPEECH_RATE or w.getnchannels() != 1 or w.getsampwidth() != 2:
            sys.exit("espeak-ng wrote an unexpected format")
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        samples.byteswap()
    # Trim the silence espeak-ng puts around what it says.
    first = next(i for i, x in enumerate(samples) if abs(x) > 100)
    last = len(samples) - next(i for i, x in enumerate(reversed(samples)) if abs(x) > 100)
    return [float(x) / 32768.0 for x in samples[first:last]]


def rmsDb(inputArgs):
    """RMS level in dBFS of an ffmpeg input (astats, whole stream)."""
    run = subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "info"] + inputArgs
                         + ["-af", "astats=measure_overall=RMS_level:measure_perchannel=none",
                            "-f", "null", "-"], capture_output=True, text=True, check=True)
    found = re.findall(r"RMS level dB:\s*(-?[0-9.]+|-inf)", run.stderr)
    if not found:
        sys.exit("could not measure the level:\n" + run.stderr)
    return float(found[-1])


def scaledSource(source, target, path, extra=None):
    """Writes an ffmpeg lavfi source scaled to target dBFS RMS (measured, then
    scaled) as a float WAV; extra is a filter applied after the scaling.
    Returns the RMS measured on what was written."""
    gain = target - rmsDb(["-f", "lavfi", "-i", source])
    chain = f"volume={gain:.4f}dB" + ("," + extra if extra else "")
    subprocess.run(FF + ["-f", "lavfi", "-i", source, "-af", chain, "-c:a", "pcm_f32le", path], check=True)
    return rmsDb(["-i", path])


def mix(workdir, name, inputs, clean="clean-22050.wav"):
    """The speech (clean, at SPEECH_RATE) plus the float WAVs inputs, written
    as WORKDIR/name.wav."""
    args = ["-i", os.path.join(workdir, clean)]
    for path in inputs:
        args += ["-i", path]
    graph = f"[0]aresample={OUT_RATE}[s];[s]" + "".join(f"[{k + 1}]" for k in range(len(inputs))) \
        + f"amix=inputs={len(inputs) + 1}:normalize=0:duration=first"
    subprocess.run(FF + args + ["-filter_complex", graph, "-c:a", "pcm_s16le",
                                os.path.join(workdir, name + ".wav")], check=True)
    for path in inputs:
        os.remove(path)
    if clean != "clean-22050.wav":
        os.remove(os.path.join(workdir, clean))


def pink(seconds, seed=7):
    return f"anoisesrc=color=pink:amplitude=0.1:sample_rate={OUT_RATE}:duration={seconds}:seed={seed}"


def musicSource(seconds):
    """A piano-like bed: a chord every 2.5 s (C, A minor, F, G: root, third,
    fifth, octave, each with a soft second harmonic) that sounds on, and a
    melody of pentatonic notes every 0.625 s an octave or two above; every
    note starts softly and decays, so the bed never stops between notes."""
    chord = ("st(0,mod(floor(t/2.5),4));"
             "st(1,if(eq(ld(0),0),130.81,if(eq(ld(0),1),110,if(eq(ld(0),2),87.31,98))));"
             "st(2,if(eq(ld(0),1),1.1892,1.2599));"
             "st(3,mod(t,2.5));"
             "st(4,(1-exp(-ld(3)*30))*(0.35+0.65*exp(-ld(3)*0.8)));"
             "st(5,ld(4)*(sin(2*PI*ld(1)*t)+0.8*sin(2*PI*ld(1)*ld(2)*t)+0.8*sin(2*PI*ld(1)*1.4983*t)"
             "+0.5*sin(2*PI*ld(1)*2*t)+0.2*sin(2*PI*ld(1)*4*t)));"
             "st(6,mod(floor(t/0.625)*3+floor(t/5),5));"
             "st(7,4*ld(1)*if(eq(ld(6),0),1,if(eq(ld(6),1),1.125,if(eq(ld(6),2),1.2599,"
             "if(eq(ld(6),3),1.4983,1.6818)))));"
             "st(8,mod(t,0.625));"
             "ld(5)+0.9*(1-exp(-ld(8)*60))*exp(-ld(8)*3)*(sin(2*PI*ld(7)*t)+0.3*sin(2*PI*ld(7)*2*t))")
    return f"aevalsrc='{chord}':s={OUT_RATE}:d={seconds}"


def transients(rng, pauses, seconds, path, slams=True):
    """Clicks (a crack of 2-4 ms of decaying white noise, up to -6 dBFS) and
    door slams (a thud of decaying low-passed noise, 0.15-0.4 s, up to
    -10 dBFS; none unless slams) at random places inside half of the pauses,
    as raw 32-bit floats at OUT_RATE. Returns their spans in seconds."""
    total = int(seconds * OUT_RATE) + 1
    out = array.array("f", [0.0]) * total
    spans = []
    for a, b in pauses:
        if b - a < 0.4 or rng.random() < 0.5:
            continue
        slam = rng.random() < 0.4 and slams
        length = rng.uniform(0.15, 0.4) if slam else rng.uniform(0.002, 0.004)
        start = rng.uniform(a + 0.05, max(a + 0.05, b - 0.05 - length))
        first = int(start * OUT_RATE)
        n = int(length * OUT_RATE)
        peak = 10 ** (rng.uniform(-16, -10 if slam else -6) / 20)
        low = 0.0
        for k in range(n):
            if first + k >= total:
                break
            if slam:
                # Low-passed noise, a fast attack and an exponential decay.
                low += 0.08 * (rng.uniform(-1, 1) - low)
                x = 4 * low * min(1.0, k / 40.0) * math.exp(-5 * k / n)
            else:
                x = rng.uniform(-1, 1) * math.exp(-3 * k / n)
            out[first + k] = peak * max(-1.0, min(1.0, x))
        spans.append([first / OUT_RATE, (first + n) / OUT_RATE])
    if sys.byteorder != "little":
        out.byteswap()
    with open(path, "wb") as f:
        out.tofile(f)
    return spans


def writeFloats(samples, path):
    """Raw 32-bit floats at OUT_RATE as a float WAV."""
    if sys.byteorder != "little":
        samples.byteswap()
    raw = path + ".f32"
    with open(raw, "wb") as f:
        samples.tofile(f)
    subprocess.run(FF + ["-f", "f32le", "-ar", str(OUT_RATE), "-ac", "1", "-i", raw, "-c:a", "pcm_f32le", path],
                   check=True)
    os.remove(raw)


def applause(rng, spans, seconds, path):
    """Applause over each of spans (seconds): claps of 3-10 ms of decaying,
    brightened noise, 30-80 a second, fading in over 0.4 s and out over a
    second, peaks up to -10 dBFS, written as a float WAV."""
    total = int(seconds * OUT_RATE) + 1
    out = array.array("f", [0.0]) * total
    for a, b in spans:
        peak = 10 ** (rng.uniform(-16, -10) / 20)
        rate = rng.uniform(30, 80)
        t = a
        while True:
            t += rng.expovariate(rate)
            if t >= b:
                break
            envelope = min(1.0, (t - a) / 0.4) * min(1.0, (b - t) / 1.0)
            first = int(t * OUT_RATE)
            n = int(rng.uniform(0.003, 0.010) * OUT_RATE)
            gain = peak * envelope * rng.uniform(0.3, 1.0)
            previous = 0.0
            for k in range(n):
                if first + k >= total:
                    break
                x = rng.uniform(-1, 1)
                out[first + k] += gain * (x - 0.7 * previous) * math.exp(-4 * k / n)
                previous = x
    writeFloats(out, path)


def fanSource(seconds, seed):
    """A fan: low rumble, blade tones at 117 Hz and its harmonics, a hiss
    across the speech band, its level drifting by up to about 4 dB either
    way over tens of seconds."""
    rate = OUT_RATE
    return (f"anoisesrc=color=brown:amplitude=0.4:sample_rate={rate}:duration={seconds}:seed={seed},"
            f"lowpass=f=400[r];"
            f"anoisesrc=color=pink:amplitude=0.06:sample_rate={rate}:duration={seconds}:seed={seed + 1},"
            f"highpass=f=250,lowpass=f=6000[h];"
            f"aevalsrc='0.020*sin(2*PI*117*t)+0.012*sin(2*PI*234*t+1)+0.008*sin(2*PI*351*t+2)"
            f"+0.004*sin(2*PI*468*t+0.5)+0.002*sin(2*PI*1404*t)':s={rate}:d={seconds}[b];"
            f"[r][h][b]amix=inputs=3:normalize=0,"
            f"volume='pow(10,(2*sin(2*PI*t/41)+1.2*sin(2*PI*t/97+1)+0.8*sin(2*PI*t/13+2))/20)':eval=frame[out0]")


def writeClean(samples, path):
    """The speech at SPEECH_RATE as 16-bit WAV."""
    pcm = array.array("h", (max(-32768, min(32767, int(round(x * 32768)))) for x in samples))
    if sys.byteorder != "little":
        pcm.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(SPEECH_RATE)
        w.writeframes(pcm.tobytes())


def make(args):
    if subprocess.run(["sh", "-c", "command -v espeak-ng"], capture_output=True).returncode != 0:
        sys.exit("espeak-ng is needed to make the material: apt-get install espeak-ng")
    os.makedirs(args.workdir, exist_ok=True)
    rng = random.Random(args.seed)
    voices = args.voices.split(",")
    signal = [0.0] * SPEECH_RATE          # one second of lead-in
    phrases = []                          # [start, end] seconds of each phrase
    tmp = tempfile.mkdtemp(prefix="quorrin-noise-")
    clip = os.path.join(tmp, "clip.wav")
    # With applause, a long pause every 40-80 s holds a burst of it; drawn
    # apart, so the phrases are those of the same material without.
    applauseRng = random.Random(args.seed + 2000)
    nextApplause = applauseRng.uniform(40, 80) if args.applause.strip() else float("inf")
    applausePauses = []                   # [start, end] samples of those pauses
    while len(signal) < args.seconds * SPEECH_RATE:
        voice = rng.choice(voices)
        speed = rng.randint(145, 180)
        pitch = rng.randint(35, 65)
        start = len(signal)
        for k in range(rng.randint(1, 3)):
            if k > 0:
                # A breath or a hesitation inside the phrase: never a pause.
                signal.extend([0.0] * int(rng.uniform(0.05, 0.25) * SPEECH_RATE))
            signal.extend(speak(rng.choice(CLAUSES), voice, speed, pitch, clip))
        phrases.append([start, len(signal)])
        # Pauses between phrases: mostly short, some long.
        pause = rng.choice([rng.uniform(0.3, 0.6), rng.uniform(0.5, 1.0), rng.uniform(0.8, 2.0)])
        if len(signal) >= nextApplause * SPEECH_RATE:
            pause = applauseRng.uniform(4.0, 7.0)
            applausePauses.append([len(signal), len(signal) + int(pause * SPEECH_RATE)])
            nextApplause = len(signal) / SPEECH_RATE + applauseRng.uniform(40, 80)
        signal.extend([0.0] * int(pause * SPEECH_RATE))
    signal.extend([0.0] * SPEECH_RATE)
    os.remove(clip)
    os.rmdir(tmp)

    # Speech at a fixed RMS while it sounds, without clipping.
    window = SPEECH_RATE // 100
    powers = [sum(x * x for x in signal[i:i + window]) / window
              for i in range(0, len(signal) - window + 1, window)]
    floor = 10 ** (SOUND_DB / 10)
    sounding = [p for p in powers if p > floor * 1e-3]
    rms = math.sqrt(sum(sounding) / len(sounding))
    peak = max(abs(x) for x in signal)
    gain = min(10 ** (SPEECH_RMS_DB / 20) / rms, 0.89 / peak)
    signal = [x * gain for x in signal]
    powers = [p * gain * gain for p in powers]

    # Sounding stretches of the clean speech, in windows of about 10 ms.
    sound = []
    for k, p in enumerate(powers):
        if p > floor:
            if sound and sound[-1][1] == k:
                sound[-1][1] = k + 1
            else:
                sound.append([k, k + 1])
    clean = os.path.join(args.workdir, "clean-22050.wav")
    writeClean(signal, clean)

    seconds = len(signal) / SPEECH_RATE
    truth = {
        "seconds": seconds,
        "seed": args.seed,
        "voices": voices,
        "speechRmsDb": SPEECH_RMS_DB,
        "phrases": [[a / SPEECH_RATE, b / SPEECH_RATE] for a, b in phrases],
        "pauses": [[0.0, phrases[0][0] / SPEECH_RATE]]
        + [[phrases[i][1] / SPEECH_RATE, phrases[i + 1][0] / SPEECH_RATE] for i in range(len(phrases) - 1)]
        + [[phrases[-1][1] / SPEECH_RATE, seconds]],
        "sound": [[a * window / SPEECH_RATE, b * window / SPEECH_RATE] for a, b in sound],
        "files": {"clean": "speech alone"},
        "transients": {},
        "music": {},
    }
    inner = truth["pauses"][1:-1]
    lengths = [b - a for a, b in inner]
    print(f"{args.workdir}: seed {args.seed}, voices {args.voices}: {seconds:.1f} s, {len(phrases)} phrases, "
          f"{len(inner)} pauses of {min(lengths):.2f}-{max(lengths):.2f} s (median {statistics.median(lengths):.2f} s)",
          file=sys.stderr)

    subprocess.run(FF + ["-i", clean, "-af", "aresample=%d" % OUT_RATE, "-c:a", "pcm_s16le",
                         os.path.join(args.workdir, "clean.wav")], check=True)
    part = os.path.join(args.workdir, "part%d.wav")
    for level in args.levels.split():
        actual = scaledSource(pink(seconds), float(level), part % 0)
        mix(args.workdir, f"noise{level}", [part % 0])
        truth["files"][f"noise{level}"] = f"pink noise at {actual:.2f} dBFS RMS"
    if args.rise.strip():
        low, high = (float(x) for x in args.rise.split())
        # Scaled to the lower level, then raised evenly in decibels.
        scaledSource(pink(seconds, 11), low, part % 0,
                     f"volume='pow(10,{(high - low) / 20.0:.6f}*t/{seconds:.3f})':eval=frame")
        mix(args.workdir, f"rise{args.rise.split()[0]}{args.rise.split()[1]}", [part % 0])
        truth["files"][f"rise{args.rise.split()[0]}{args.rise.split()[1]}"] = \
            f"pink noise rising from {low:g} to {high:g} dBFS RMS"
    if args.music.strip():
        music = scaledSource(musicSource(seconds), float(args.music), part % 0)
        floorNoise = scaledSource(pink(seconds, 13), -60.0, part % 1)
        mix(args.workdir, f"music{args.music}", [part % 0, part % 1])
        truth["files"][f"music{args.music}"] = f"a music bed at {music:.2f} dBFS RMS, pink noise at {floorNoise:.2f}"
    if args.room.strip():
        room = float(args.room)
        noise = scaledSource(pink(seconds, 17), room, part % 0)
        hum = scaledSource(f"aevalsrc='sin(2*PI*50*t)+0.6*sin(2*PI*100*t+1)+0.3*sin(2*PI*150*t+2)"
                           f"+0.1*sin(2*PI*1000*t)':s={OUT_RATE}:d={seconds}", room + 2.0, part % 1)
        raw = os.path.join(args.workdir, "transients.f32")
        spans = transients(random.Random(args.seed + 1000), truth["pauses"][1:-1], seconds, raw)
        subprocess.run(FF + ["-f", "f32le", "-ar", str(OUT_RATE), "-ac", "1", "-i", raw,
                             "-c:a", "pcm_f32le", part % 2], check=True)
        os.remove(raw)
        mix(args.workdir, f"room{args.room}", [part % 0, part % 1, part % 2])
        truth["files"][f"room{args.room}"] = (f"pink noise at {noise:.2f} dBFS RMS, a fan hum at {hum:.2f}, "
                                             f"{len(spans)} clicks and door slams in pauses")
        truth["transients"][f"room{args.room}"] = spans
    rooms(args, truth, signal, phrases, applausePauses, part)
    for name, what in truth["files"].items():
        print(f"  {name}.wav: {what}", file=sys.stderr)
    with open(os.path.join(args.workdir, "truth.json"), "w") as f:
        json.dump(truth, f)


def rooms(args, truth, signal, phrases, applausePauses, part):
    """The rooms of --fan, --speakers, --applause, --step and --intro."""
    seconds = truth["seconds"]
    pauses = truth["pauses"][1:-1]
    if args.fan.strip():
        name = f"fan{args.fan}"
        fan = scaledSource(fanSource(seconds, args.seed + 40), float(args.fan), part % 0)
        raw = os.path.join(args.workdir, "transients.f32")
        spans = transients(random.Random(args.seed + 1100), pauses, seconds, raw, slams=False)
        subprocess.run(FF + ["-f", "f32le", "-ar", str(OUT_RATE), "-ac", "1", "-i", raw,
                             "-c:a", "pcm_f32le", part % 1], check=True)
        os.remove(raw)
        mix(args.workdir, name, [part % 0, part % 1])
        truth["files"][name] = f"a drifting fan at {fan:.2f} dBFS RMS, {len(spans)} clicks in pauses"
        truth["transients"][name] = spans
    if args.speakers.strip():
        quieter, noiseLevel = (float(x) for x in args.speakers.split())
        name = f"speakers{quieter:g}"
        turns = random.Random(args.seed + 3000)
        gain = 10 ** (-quieter / 20)
        variant = list(signal)
        k, second = 0, False
        while k < len(phrases):
            turn = turns.randint(1, 4)
            if second:
                for a, b in phrases[k:k + turn]:
                    for s in range(a, b):
                        variant[s] *= gain
            k += turn
            second = not second
        writeClean(variant, os.path.join(args.workdir, "speakers-22050.wav"))
        noise = scaledSource(pink(seconds, 19), noiseLevel, part % 0)
        mix(args.workdir, name, [part % 0], clean="speakers-22050.wav")
        truth["files"][name] = (f"two speakers taking turns, the second {quieter:g} dB quieter, "
                                f"pink noise at {noise:.2f} dBFS RMS")
    if args.applause.strip():
        name = f"applause{args.applause}"
        spans = [[a / SPEECH_RATE + 0.3, b / SPEECH_RATE - 0.8] for a, b in applausePauses]
        noise = scaledSource(pink(seconds, 29), float(args.applause), part % 0)
        applause(random.Random(args.seed + 4000), spans, seconds, part % 1)
        mix(args.workdir, name, [part % 0, part % 1])
        truth["files"][name] = f"{len(spans)} bursts of applause in long pauses, pink noise at {noise:.2f} dBFS RMS"
        truth["transients"][name] = spans
    if args.step.strip():
        low, high = (float(x) for x in args.step.split())
        name = f"step{args.step.split()[0]}{args.step.split()[1]}"
        # The join: the middle of the pause nearest the middle of the recording.
        join = min(((a + b) / 2 for a, b in pauses), key=lambda t: abs(t - seconds / 2))
        noise = scaledSource(pink(seconds, 31), low, part % 0,
                             f"volume='if(lt(t,{join:.4f}),1,{10 ** ((high - low) / 20):.6f})':eval=frame")
        mix(args.workdir, name, [part % 0])
        truth["files"][name] = f"pink noise at {low:g} dBFS RMS, at {high:g} from {join:.2f} s"
    if args.intro.strip():
        length, noiseLevel = (float(x) for x in args.intro.split())
        name = f"intro{length:g}"
        # The music ends with the phrase under way at its end; the speech
        # before is left out.
        end = length
        for a, b in truth["phrases"]:
            if a < length < b:
                end = b
        variant = [0.0 if k < end * SPEECH_RATE else x for k, x in enumerate(signal)]
        writeClean(variant, os.path.join(args.workdir, "intro-22050.wav"))
        music = scaledSource(musicSource(seconds), -20.0, part % 0, f"afade=t=out:st={end - 1.5:.3f}:d=1.5")
        noise = scaledSource(pink(seconds, 37), noiseLevel, part % 1)
        mix(args.workdir, name, [part % 0, part % 1], clean="intro-22050.wav")
        truth["files"][name] = f"music alone up to {end:.2f} s, then speech; pink noise at {noise:.2f} dBFS RMS"
        truth["music"][name] = [[0.0, end]]


UNITS = {"h": 3600.0, "m": 60.0, "s": 1.0, "ms": 1e-3, "us": 1e-6, "ns": 1e-9}


def parseTime(text):
    total = 0.0
    for number, unit in re.findall(r"([0-9.]+)(ms|us|ns|h|m|s)", text):
        total += float(number) * UNITS[unit]
    return total


def inside(intervals, t, margin=0.0):
    """The interval holding t, widened by margin on both sides (binary
    search; the intervals are sorted and do not overlap), or None."""
    lo, hi = 0, len(intervals)
    while lo < hi:
        mid = (lo + hi) // 2
        if intervals[mid][1] + margin <= t:
            lo = mid + 1
        else:
            hi = mid
    if lo < len(intervals) and intervals[lo][0] - margin <= t < intervals[lo][1] + margin:
        return intervals[lo]
    return None


def files(args):
    with open(os.path.join(args.workdir, "truth.json")) as f:
        truth = json.load(f)
    for name in truth["files"]:
        print(name)


def score(args):
    with open(os.path.join(args.workdir, "truth.json")) as f:
        truth = json.load(f)
    parts = []
    with open(args.listing) as f:
        for line in f:
            if "\t" not in line:
                continue
            start, end = line.rstrip("\n").split("\t", 1)[1].split(" - ")
            parts.append((parseTime(start), parseTime(end)))
    cuts = [end for _, end in parts[:-1]]
    lengths = [end - start for start, end in parts]
    pauses, sound = truth["pauses"], truth["sound"]
    spans = truth.get("transients", {}).get(args.file or "", [])
    music = truth.get("music", {}).get(args.file or "", [])
    inPause, inGap, inWord, inMusic, nearTransient, distances = 0, 0, 0, 0, 0, []
    for t in cuts:
        pause = inside(pauses, t)
        if inside(music, t):
            inMusic += 1
        elif pause:
            inPause += 1
            distances.append(abs(t - (pause[0] + pause[1]) / 2))
        elif inside(sound, t):
            inWord += 1
        else:
            inGap += 1
        if inside(spans, t, TRANSIENT_MARGIN):
            nearTransient += 1
    forced, missed = 0, 0
    if args.max is not None:
        limit = args.max + args.tolerance
        for start, end in parts[:-1]:
            if abs(end - start - limit) >= 0.002:
                continue
            forced += 1
            # A known pause of --min-pause or more inside the window of
            # lengths the part could have ended at.
            first, last = start + args.max - args.tolerance, end
            shift = truth.get("music", {}).get(args.file or "", [])
            if any(b - a >= args.min_pause and a >= first and b <= last for a, b in pauses[1:-1]
                   if not inside(shift, a)):
                missed += 1
    median = statistics.median(distances) * 1000 if distances else float("nan")
    worst = max(distances) * 1000 if distances else float("nan")
    shortest = min(lengths[:-1] or [float("nan")])
    print(f"{args.label:<40} {len(cuts):5d} {inPause:6d} {inGap:5d} {inWord:5d} {inMusic:5d} {forced:6d} "
          f"{missed:6d} {nearTransient:5d} {median:8.0f} {worst:8.0f} {shortest:8.3f} {statistics.median(lengths):7.1f}")
    if args.record:
        with open(args.record, "a") as f:
            f.write(json.dumps({"material": args.material, "file": args.file, "config": args.config,
                                "setting": args.setting, "cuts": len(cuts), "pause": inPause, "gap": inGap,
                                "word": inWord, "music": inMusic, "forced": forced, "missed": missed,
                                "transient": nearTransient,
                                "shortest": shortest, "medianMs": median}) + "\n")


def header(args):
    print(f"{'run':<40} {'cuts':>5} {'pause':>6} {'gap':>5} {'word':>5} {'music':>5} {'forced':>6} {'missed':>6} "
          f"{'trans':>5} {'med_ms':>8} {'max_ms':>8} {'min_s':>8} {'med_s':>7}")


def summary(args):
    rows = []
    with open(args.record) as f:
        for line in f:
            if line.strip():
                rows.append(json.loads(line))
    settings = list(dict.fromkeys(r.get("setting", "") for r in rows))
    configs = list(dict.fromkeys(r["config"] for r in rows))
    names = list(dict.fromkeys(r["file"] for r in rows))
    materials = list(dict.fromkeys(r["material"] for r in rows))
    print(f"materials: {' '.join(materials)}")
    for setting in settings:
        if setting:
            print(f"setting: {setting}")
        print(f"{'recording':<14} {'config':<22} {'pause/cuts':>11} {'word':>5} {'gap':>4} {'music':>5} {'forced':>6} "
              f"{'missed':>6} {'trans':>5} {'min_s':>7}  per material: pause/cuts, shortest part")
        for name in names:
            for config in configs:
                group = [r for r in rows if r["file"] == name and r["config"] == config
                         and r.get("setting", "") == setting]
                if not group:
                    continue
                total = lambda key: sum(r.get(key, 0) for r in group)
                shortest = min((r["shortest"] for r in group if r["shortest"] == r["shortest"]),
                               default=float("nan"))
                spread = "  ".join(f"{r['pause']}/{r['cuts']} {r['shortest']:.2f}" for r in group)
                print(f"{name:<14} {config:<22} {total('pause'):>5}/{total('cuts'):<5} {total('word'):>5} "
                      f"{total('gap'):>4} {total('music'):>5} {total('forced'):>6} {total('missed'):>6} "
                      f"{total('transient'):>5} "
                      f"{shortest:7.3f}  {spread}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    m = sub.add_parser("make")
    m.add_argument("workdir")
    m.add_argument("--seconds", type=float, default=300)
    m.add_argument("--seed", type=int, default=10)
    m.add_argument("--voices", default="en,en-us")
    m.add_argument("--levels", default="-70 -60 -50 -40 -35 -30")
    m.add_argument("--rise", default="-40 -30")
    m.add_argument("--music", default="-35")
    m.add_argument("--room", default="-50")
    m.add_argument("--fan", default="")
    m.add_argument("--speakers", default="")
    m.add_argument("--applause", default="")
    m.add_argument("--step", default="")
    m.add_argument("--intro", default="")
    fl = sub.add_parser("files")
    fl.add_argument("workdir")
    s = sub.add_parser("score")
    s.add_argument("workdir")
    s.add_argument("listing")
    s.add_argument("--label", default="")
    s.add_argument("--max", type=float)
    s.add_argument("--tolerance", type=float, default=0.0)
    s.add_argument("--min-pause", type=float, default=0.5)
    s.add_argument("--record")
    s.add_argument("--material", default="")
    s.add_argument("--file", default="")
    s.add_argument("--config", default="")
    s.add_argument("--setting", default="")
    sub.add_parser("header")
    su = sub.add_parser("summary")
    su.add_argument("record")
    args = parser.parse_args()
    {"make": make, "files": files, "score": score, "header": header, "summary": summary}[args.command](args)


if __name__ == "__main__":
    main()
