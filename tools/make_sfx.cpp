// Builds the game's sound archive.
//
// Every effect and every music track is synthesised here in code (additive
// tones, filtered noise and a small reverb), encoded as Ogg Vorbis and stored
// in a ZIP whose entries are encrypted with the traditional PKWARE scheme.
// All randomness comes from fixed seeds, so the audio is the same on every
// run; only the encryption headers, which libzip salts, differ.
//
//   make_sfx OUTPUT.zip PASSWORD

#include <vorbis/vorbisenc.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "sound.h"

namespace {

// Sample rate in frames per second for every buffer, filter coefficient and the Ogg encoder.
constexpr int RATE = 44100;
constexpr double PI = 3.14159265358979323846;
constexpr double TAU = 2.0 * PI;

double midi_hz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }
// Rounds to the nearest frame; e.g. 0.07 s gives 3087 frames.
std::size_t frames_for(double seconds) { return static_cast<std::size_t>(std::lround(seconds * RATE)); }

// xorshift64*: small, fast and the same everywhere.
class Rng {
public:
    // The seed is scrambled so small seeds such as 1, 2 and 3 start far apart; a zero state is
    // replaced, because xorshift never leaves zero.
    explicit Rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
        if (state_ == 0) state_ = 1;
    }
    std::uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    // Shifting off 11 bits keeps 53 bits, which a double holds exactly, and the scale puts the
    // result in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform in [-1, 1), used as white noise throughout.
    double noise() { return uniform() * 2.0 - 1.0; }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // n must be positive; the modulo picks an integer in [0, n).
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t state_;
};

// Sine by table lookup with linear interpolation; phase in turns [0, 1).
class SineTable {
public:
    SineTable() {
        // The table has SIZE + 1 entries, the last repeating sin(2π), so interpolation at the top
        // cell can read table_[i + 1].
        for (int i = 0; i <= SIZE; ++i) table_[i] = static_cast<float>(std::sin(TAU * i / SIZE));
    }
    // phase must lie in [0, 1): a phase of 1.0 or more would index past the table, which is why
    // callers wrap phases.
    float operator()(double phase) const {
        const double x = phase * SIZE;
        const int i = static_cast<int>(x);
        const float f = static_cast<float>(x - i);
        return table_[i] + (table_[i + 1] - table_[i]) * f;
    }

private:
    static constexpr int SIZE = 4096;
    std::array<float, SIZE + 1> table_{};
};

// A function-local static builds the table once on first use; C++ guarantees that initialisation
// is thread-safe for the worker threads.
const SineTable& sine() {
    static const SineTable table;
    return table;
}

// Reduces a phase to [0, 1) for positive and negative values alike; e.g. -0.25 becomes 0.75.
double wrap(double phase) { return phase - std::floor(phase); }

// A stereo buffer.  A looping buffer wraps every write around its end, so the
// tails of late notes ring on at the start and the loop point has no seam.
class Audio {
public:
    Audio(std::size_t frames, bool looping) : left(frames, 0.0f), right(frames, 0.0f), looping_(looping) {}
    std::size_t frames() const { return left.size(); }
    bool looping() const { return looping_; }

    // Writes outside a one-shot buffer are dropped, so notes may start before zero or ring past
    // the end safely.
    void add(long long index, double l, double r) {
        const auto n = static_cast<long long>(left.size());
        if (looping_) {
            // C++ % keeps the sign of the index, so negatives are moved up by n; e.g. -1 in 100
            // frames becomes 99.
            index %= n;
            if (index < 0) index += n;
        } else if (index < 0 || index >= n) {
            return;
        }
        left[static_cast<std::size_t>(index)] += static_cast<float>(l);
        right[static_cast<std::size_t>(index)] += static_cast<float>(r);
    }

    // Adds a mono signal starting at a time, placed in the stereo field
    // (-1 left .. +1 right, constant power).
    void mix(double start, const std::vector<float>& mono, double pan) {
        // Maps pan -1..1 to an angle of 0..π/2.
        const double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * PI / 4.0;
        // Scaled by √2 so centre has unity gain on both sides; hard left gives √2 left and 0
        // right.
        const double gl = std::cos(angle) * std::sqrt(2.0), gr = std::sin(angle) * std::sqrt(2.0);
        // Rounded to the nearest frame; later samples follow one frame each, wrapping or dropping
        // as add decides.
        const long long s0 = std::llround(start * RATE);
        for (std::size_t i = 0; i < mono.size(); ++i)
            add(s0 + static_cast<long long>(i), mono[i] * gl, mono[i] * gr);
    }

    std::vector<float> left, right;

private:
    bool looping_;
};

// ---------------------------------------------------------------------------
// Filters

struct OnePole {
    // a is the smoothing coefficient and y the single state shared by low and high, so one
    // instance must serve only one of them.
    double a = 1.0, y = 0.0;
    explicit OnePole(double cutoff_hz) { set(cutoff_hz); }
    // a = 1 − e^(−2π·cutoff/RATE); higher cutoffs bring a closer to 1 and let y follow x faster.
    void set(double cutoff_hz) { a = 1.0 - std::exp(-TAU * cutoff_hz / RATE); }
    double low(double x) { return y += a * (x - y); }
    // The high-pass is the input minus the low-pass, and it advances the same state y.
    double high(double x) { return x - low(x); }
};

// Chamberlin state-variable filter, for swept band-pass noise.
struct StateVariable {
    double low = 0.0, band = 0.0;
    double run(double x, double cutoff_hz, double q) {
        // The cutoff is capped at RATE/6 (7350 Hz), which keeps f at most 2·sin(π/6) = 1.
        const double f = 2.0 * std::sin(PI * std::min(cutoff_hz, RATE / 6.0) / RATE);
        // The low output is updated from the previous band value before the high and band outputs
        // are computed, which is the filter's order of operations.
        low += f * band;
        // q is the damping: larger values widen the band, smaller ones make it ring.
        const double high = x - low - q * band;
        band += f * high;
        return band;
    }
};

// ---------------------------------------------------------------------------
// Tones

struct Partial {
    double ratio;    // of the note's frequency
    double amp;      // relative level
    double damping;  // extra decay, 1/s: bright partials die first
};

struct Instrument {
    std::vector<Partial> partials;
    double attack = 0.005;   // s, linear rise
    double decay = 0.4;      // s, time constant of the fall toward sustain
    double sustain = 0.0;    // level held while the note is on
    double release = 0.08;   // s, time constant after the note ends
    double vibrato = 0.0;    // depth as a fraction of the frequency
    double vibrato_rate = 5.0;
    double vibrato_delay = 0.25;
    // A positive value plays two copies of each partial, one detuned down and one up by this many
    // cents.
    double detune_cents = 0.0;  // > 0: every partial doubled, +- this
    double breath = 0.0;        // level of airy noise (flute)
    // A positive glide lowers the pitch during the note; a negative one would raise it.
    double glide = 0.0;         // semitones the pitch sinks over the note
};

// Renders one note into a mono buffer: envelope, partials, vibrato.
std::vector<float> render_tone(double length, double freq, double amp, const Instrument& ins,
                               std::uint64_t seed = 1) {
    // A note is held for at least its attack, so a very short length still reaches full level.
    const double on = std::max(length, ins.attack);
    // Seven release time constants leave about e^-7, roughly 0.001, of the level.
    double total = on + ins.release * 7.0;
    // Without sustain the sound has died after seven decay constants, so the buffer ends there
    // even if the note is held longer.
    if (ins.sustain <= 0.0) total = std::min(total, ins.attack + ins.decay * 7.0);
    // At least 2 ms beyond the attack, so the buffer can take the final fade.
    total = std::max(total, ins.attack + 0.002);
    const std::size_t n = frames_for(total);

    // Envelope by recurrence: attack ramp, exponential fall, release.
    std::vector<float> env(n);
    // Per-frame factor for the fall toward sustain; e.g. decay 0.4 s falls to 1/e after 17640
    // frames.
    const double kd = std::exp(-1.0 / (ins.decay * RATE));
    // The release is floored at 1 ms so a zero release cannot divide by zero.
    const double kr = std::exp(-1.0 / (std::max(ins.release, 0.001) * RATE));
    // At least one frame, so the attack ramp i/attack_n never divides by zero.
    const std::size_t attack_n = std::max<std::size_t>(1, frames_for(ins.attack));
    const std::size_t off_n = frames_for(on);
    double fall = 1.0, level = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i < off_n) {
            if (i < attack_n) {
                level = static_cast<double>(i) / attack_n;
            } else {
                // Falls from 1 toward sustain; e.g. sustain 0.85 starts at 1.0 and approaches
                // 0.85.
                level = ins.sustain + (1.0 - ins.sustain) * fall;
                fall *= kd;
            }
        } else {
            // After note-off the level falls from wherever the attack or decay left it, so there
            // is no jump.
            level *= kr;
        }
        env[i] = static_cast<float>(level);
    }
    // A short fade at the very end, where the level is already tiny.
    const std::size_t fade = std::min<std::size_t>(n, 96);
    // The last frame is multiplied by 0, so every tone ends exactly at silence.
    for (std::size_t i = 0; i < fade; ++i) env[n - 1 - i] *= static_cast<float>(i) / fade;

    // Frequency multiplier per frame (vibrato and glide), when needed.
    std::vector<float> bend;
    if (ins.vibrato > 0.0 || ins.glide != 0.0) {
        bend.resize(n);
        double vphase = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / RATE;
            // Vibrato depth stays at 0 until vibrato_delay, then ramps to full over 0.3 s.
            const double depth = ins.vibrato * std::clamp((t - ins.vibrato_delay) / 0.3, 0.0, 1.0);
            // The pitch sinks in equal steps of the exponent until note-off, then holds; e.g.
            // glide 1 ends near 0.944 of the pitch.
            const double sink = std::pow(2.0, -ins.glide * std::min(t / on, 1.0) / 12.0);
            bend[i] = static_cast<float>(sink * (1.0 + depth * sine()(vphase)));
            vphase = wrap(vphase + ins.vibrato_rate / RATE);
        }
    }

    double total_amp = 0.0;
    for (const Partial& p : ins.partials) total_amp += p.amp;
    // Dividing by the sum of partial levels keeps the summed partials within amp; the 1e-9 floor
    // guards an instrument with no partials.
    const double norm = amp / std::max(total_amp, 1e-9);

    std::vector<float> out(n, 0.0f);
    const double detunes_with[2] = {-ins.detune_cents, ins.detune_cents};
    const double detune_none[1] = {0.0};
    // Without detune a single copy at 0 cents is played.
    const double* detunes = ins.detune_cents > 0.0 ? detunes_with : detune_none;
    const int copies = ins.detune_cents > 0.0 ? 2 : 1;
    Rng rng(seed);
    for (const Partial& p : ins.partials) {
        const double f = freq * p.ratio;
        // Partials above 15 kHz are skipped; this also keeps each phase step well below one turn.
        if (f > 15000.0) continue;
        for (int c = 0; c < copies; ++c) {
            const double inc = f * std::pow(2.0, detunes[c] / 1200.0) / RATE;
            // Per-frame gain factor: a partial with damping 14 loses a factor e every 1/14 s, on
            // top of the envelope.
            const double damp = std::exp(-p.damping / RATE);
            // The two detuned copies are divided by √2 so their combined power matches a single
            // copy.
            double g = p.amp * norm / (copies == 2 ? std::sqrt(2.0) : 1.0);
            // Detuned copies start at random phases from the note's seed, so the result is the
            // same on every run.
            double phase = copies == 2 ? rng.uniform() : 0.0;
            // Without a bend the phase step is constant, and a single subtraction keeps it below 1
            // because the step is under one turn.
            if (bend.empty()) {
                for (std::size_t i = 0; i < n; ++i) {
                    out[i] += static_cast<float>(g * env[i] * sine()(phase));
                    phase += inc;
                    if (phase >= 1.0) phase -= 1.0;
                    g *= damp;
                }
            } else {
                for (std::size_t i = 0; i < n; ++i) {
                    out[i] += static_cast<float>(g * env[i] * sine()(phase));
                    // A bent step can vary from frame to frame, so wrap reduces it fully.
                    phase = wrap(phase + inc * bend[i]);
                    g *= damp;
                }
            }
        }
    }
    if (ins.breath > 0.0) {
        // Noise band-limited between 0.8× and 3× the note frequency (at most 9 kHz), following the
        // envelope.
        OnePole lp(std::min(freq * 3.0, 9000.0)), hp(freq * 0.8);
        for (std::size_t i = 0; i < n; ++i)
            out[i] += static_cast<float>(amp * ins.breath * env[i] * hp.high(lp.low(rng.noise())));
    }
    return out;
}

// Renders one tone and places it in the stereo buffer at start seconds; the seed fixes its detune
// phases and breath noise.
void note(Audio& out, double start, double length, double freq, double amp, double pan,
          const Instrument& ins, std::uint64_t seed = 1) {
    out.mix(start, render_tone(length, freq, amp, ins, seed), pan);
}

// The instruments.
Instrument marimba() { return {{{1, 1, 0}, {3.93, 0.22, 14}, {9.2, 0.05, 30}}, 0.002, 0.32, 0, 0.05}; }
// Vibrato starts at once (delay 0), unlike the default 0.25 s.
Instrument vibes() {
    Instrument i{{{1, 1, 0}, {4.0, 0.28, 5}, {10.0, 0.04, 18}}, 0.003, 1.1, 0, 0.15};
    i.vibrato = 0.003;
    i.vibrato_rate = 5.5;
    i.vibrato_delay = 0.0;
    return i;
}
Instrument epiano() {
    return {{{1, 1, 0}, {2, 0.32, 2}, {3, 0.1, 4}, {4, 0.04, 6}, {14, 0.05, 45}}, 0.003, 0.9, 0.0, 0.12};
}
Instrument music_box() {
    return {{{1, 1, 0}, {2, 0.2, 3}, {3, 0.1, 5}, {4.16, 0.07, 9}, {5.43, 0.04, 14}}, 0.0015, 0.7, 0, 0.3};
}
Instrument bell() {
    return {{{1, 1, 0}, {2.0, 0.45, 1.5}, {2.76, 0.35, 2.5}, {5.4, 0.2, 5}, {8.93, 0.1, 9}}, 0.002, 1.3, 0, 0.4};
}
Instrument flute() {
    Instrument i{{{1, 1, 0}, {2, 0.18, 0}, {3, 0.07, 0}}, 0.05, 1.0, 0.85, 0.1};
    i.vibrato = 0.005;
    i.vibrato_delay = 0.18;
    i.breath = 0.05;
    return i;
}
Instrument whistle() {
    Instrument i{{{1, 1, 0}, {2, 0.06, 0}}, 0.03, 0.5, 0.9, 0.07};
    i.vibrato = 0.007;
    i.vibrato_rate = 6.0;
    i.vibrato_delay = 0.12;
    return i;
}
Instrument soft_square() { return {{{1, 1, 0}, {3, 0.28, 0}, {5, 0.12, 0}, {7, 0.05, 0}}, 0.006, 0.25, 0.6, 0.06}; }
Instrument pluck() {
    return {{{1, 1, 0}, {2, 0.55, 3}, {3, 0.35, 6}, {4, 0.22, 9}, {5, 0.14, 12}, {6, 0.08, 16}},
            0.002, 0.45, 0, 0.06};
}
Instrument piano() {
    return {{{1, 1, 0}, {2, 0.45, 1}, {3, 0.22, 2}, {4, 0.12, 3}, {5, 0.07, 4}, {6, 0.04, 5}, {7, 0.02, 6}},
            0.003, 1.4, 0, 0.25};
}
// Slow attack, long sustain and detuned copies make the pad's chorus.
Instrument pad() {
    Instrument i{{{1, 1, 0}, {2, 0.45, 0}, {3, 0.25, 0}, {4, 0.15, 0}, {5, 0.08, 0}, {6, 0.05, 0}},
                 0.35, 2.0, 0.8, 0.5};
    i.detune_cents = 6.0;
    return i;
}
Instrument organ() { return {{{1, 1, 0}, {2, 0.5, 0}, {3, 0.3, 0}, {4, 0.2, 0}, {6, 0.1, 0}}, 0.01, 0.5, 0.9, 0.06}; }
Instrument warm_bass() { return {{{1, 1, 0}, {2, 0.5, 1}, {3, 0.18, 2}, {4, 0.06, 3}}, 0.008, 0.5, 0.45, 0.05}; }
Instrument pluck_bass() { return {{{1, 1, 0}, {2, 0.6, 3}, {3, 0.3, 6}, {4, 0.15, 9}}, 0.004, 0.35, 0, 0.05}; }
Instrument brass() {
    Instrument i{{{1, 1, 0}, {2, 0.7, 0}, {3, 0.5, 0}, {4, 0.35, 0}, {5, 0.22, 0}, {6, 0.14, 0}, {7, 0.08, 0},
                  {8, 0.05, 0}},
                 0.03, 0.3, 0.8, 0.08};
    i.vibrato = 0.004;
    i.vibrato_delay = 0.2;
    return i;
}

// ---------------------------------------------------------------------------
// Drums and noises

void kick(Audio& out, double t, double amp) {
    // A sine whose pitch falls from 130 Hz toward 45 Hz; e.g. after 35 ms it is near 76 Hz.
    const std::size_t n = frames_for(0.35);
    std::vector<float> v(n);
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double s = static_cast<double>(i) / RATE;
        const double f = 45.0 + 85.0 * std::exp(-s / 0.035);
        // A 1 ms rise avoids a click, then a decay with a 0.12 s time constant.
        const double env = std::min(1.0, s / 0.001) * std::exp(-s / 0.12);
        v[i] = static_cast<float>(amp * env * sine()(phase));
        phase = wrap(phase + f / RATE);
    }
    out.mix(t, v, 0.0);
}

// The shared rng is advanced by every sample, so drums played from the same generator depend on
// their order.
void snare(Audio& out, double t, double amp, Rng& rng, bool brush = false) {
    const std::size_t n = frames_for(brush ? 0.3 : 0.25);
    std::vector<float> v(n);
    OnePole hp(brush ? 2500.0 : 1200.0), lp(brush ? 7000.0 : 9000.0);
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double s = static_cast<double>(i) / RATE;
        // The brush version rises over 6 ms instead of 1 ms, decays longer, uses higher filter
        // corners and has no 185 Hz body.
        const double rise = std::min(1.0, s / (brush ? 0.006 : 0.001));
        const double noise = hp.high(lp.low(rng.noise())) * std::exp(-s / (brush ? 0.08 : 0.06));
        const double body = brush ? 0.0 : 0.5 * sine()(phase) * std::exp(-s / 0.05);
        v[i] = static_cast<float>(amp * rise * (noise + body));
        phase = wrap(phase + 185.0 / RATE);
    }
    out.mix(t, v, -0.1);
}

// length is the decay time constant; the buffer lasts six of them, by which point the hit has
// faded to about e^-6.
void hat(Audio& out, double t, double amp, Rng& rng, double length = 0.03) {
    const std::size_t n = frames_for(length * 6.0);
    std::vector<float> v(n);
    OnePole hp(7000.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double s = static_cast<double>(i) / RATE;
        // The 0.5 ms rise keeps the first sample from clicking.
        v[i] = static_cast<float>(amp * std::min(1.0, s / 0.0005) * hp.high(rng.noise()) * std::exp(-s / length));
    }
    out.mix(t, v, 0.3);
}

void shaker(Audio& out, double t, double amp, Rng& rng) {
    const std::size_t n = frames_for(0.12);
    std::vector<float> v(n);
    OnePole hp(4000.0), lp(9000.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double s = static_cast<double>(i) / RATE;
        const double env = std::min(1.0, s / 0.012) * std::exp(-s / 0.03);
        v[i] = static_cast<float>(amp * env * hp.high(lp.low(rng.noise())));
    }
    out.mix(t, v, -0.35);
}

// A short 1700 Hz tone plus a brief noise tick.
void rim(Audio& out, double t, double amp, Rng& rng) {
    const std::size_t n = frames_for(0.06);
    std::vector<float> v(n);
    double phase = 0.0;
    OnePole hp(2000.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double s = static_cast<double>(i) / RATE;
        v[i] = static_cast<float>(amp * (0.7 * sine()(phase) * std::exp(-s / 0.01) +
                                         0.4 * hp.high(rng.noise()) * std::exp(-s / 0.004)));
        phase = wrap(phase + 1700.0 / RATE);
    }
    out.mix(t, v, 0.15);
}

// Noise through a 1400 Hz band-pass, shaped by three quick bursts.
void clap(Audio& out, double t, double amp, Rng& rng) {
    const std::size_t n = frames_for(0.25);
    std::vector<float> v(n);
    StateVariable bp;
    for (std::size_t i = 0; i < n; ++i) {
        const double s = static_cast<double>(i) / RATE;
        // The body decays over 70 ms; the loop below raises it to each burst's sharper peak at 0,
        // 11 and 22 ms, each lasting 10 ms.
        double env = std::exp(-s / 0.07);
        for (double burst : {0.0, 0.011, 0.022})
            if (s >= burst && s < burst + 0.01) env = std::max(env, std::exp(-(s - burst) / 0.004));
        // The 2.0 makes up for the level the narrow band-pass removes.
        v[i] = static_cast<float>(amp * std::min(1.0, s / 0.0005) * env * bp.run(rng.noise(), 1400.0, 0.6) * 2.0);
    }
    out.mix(t, v, -0.05);
}

// ---------------------------------------------------------------------------
// Reverb: eight damped combs and four all-passes per side, the usual
// Schroeder/Moorer arrangement.  A looping buffer is run twice round so the
// tail of its end rings into its start.

class Reverb {
public:
    // spread lengthens every delay line so the right channel, built with 23, decorrelates from the
    // left.
    Reverb(double room, double damping, int spread) {
        static const int combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static const int passes[4] = {556, 441, 341, 225};
        // Each comb keeps a delay buffer, a read/write index and a low-pass state.
        for (int c : combs) combs_.push_back({std::vector<double>(static_cast<std::size_t>(c + spread)), 0, 0.0});
        for (int a : passes) passes_.push_back({std::vector<double>(static_cast<std::size_t>(a + spread)), 0});
        // Feedback runs from 0.7 at room 0 to 0.98 at room 1; e.g. the default 0.75 gives 0.91.
        feedback_ = room * 0.28 + 0.7;
        // Damping 0.35 becomes 0.14, the share of the previous output kept in the comb's low-pass.
        damp_ = damping * 0.4;
    }
    double run(double in) {
        double out = 0.0;
        for (Comb& c : combs_) {
            const double y = c.buffer[c.at];
            // Low-pass filtering inside the feedback loop makes high frequencies die out faster
            // than low ones.
            c.store = y * (1.0 - damp_) + c.store * damp_;
            c.buffer[c.at] = in + c.store * feedback_;
            if (++c.at == c.buffer.size()) c.at = 0;
            out += y;
        }
        for (AllPass& a : passes_) {
            // The all-passes run in series, each feeding the next, and spread the echoes without
            // changing the overall spectrum.
            const double b = a.buffer[a.at];
            a.buffer[a.at] = out + b * 0.5;
            out = b - out;
            if (++a.at == a.buffer.size()) a.at = 0;
        }
        return out;
    }

private:
    struct Comb {
        std::vector<double> buffer;
        std::size_t at;
        double store;
    };
    struct AllPass {
        std::vector<double> buffer;
        std::size_t at;
    };
    std::vector<Comb> combs_;
    std::vector<AllPass> passes_;
    double feedback_, damp_;
};

// Adds a wet reverb to the dry sound; a wet of 0.15 adds 0.45 times the reverb output.
void add_reverb(Audio& audio, double wet, double room = 0.75, double damping = 0.35) {
    // The two reverbs share settings but use different delay lengths, which widens the stereo
    // image.
    Reverb left(room, damping, 0), right(room, damping, 23);
    const std::size_t n = audio.frames();
    std::vector<float> wl(n), wr(n);
    // The first pass of a loop fills the delay lines with the tail of its end; the second pass
    // overwrites wl and wr, so its start already carries that tail.
    const int rounds = audio.looping() ? 2 : 1;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < n; ++i) {
            // A mono sum scaled well down keeps the high comb feedback from building up to large
            // values.
            const double in = (audio.left[i] + audio.right[i]) * 0.015;
            wl[i] = static_cast<float>(left.run(in));
            wr[i] = static_cast<float>(right.run(in));
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        audio.left[i] += static_cast<float>(wet * 3.0 * wl[i]);
        audio.right[i] += static_cast<float>(wet * 3.0 * wr[i]);
    }
}

// Brings a sound to a loudness (RMS) target without letting its peak pass a
// ceiling, and removes any DC offset.
void level(Audio& audio, double rms_target, double peak_ceiling) {
    // Removes DC, measures peak and RMS, then applies one gain to both channels.
    const std::size_t n = audio.frames();
    double mean_l = 0.0, mean_r = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        mean_l += audio.left[i];
        mean_r += audio.right[i];
    }
    // The DC offset is the mean per channel, removed before peak and RMS are measured.
    mean_l /= static_cast<double>(n);
    mean_r /= static_cast<double>(n);
    // The peak floor of 1e-9 keeps a silent buffer from dividing by zero.
    double peak = 1e-9, energy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        audio.left[i] -= static_cast<float>(mean_l);
        audio.right[i] -= static_cast<float>(mean_r);
        peak = std::max({peak, static_cast<double>(std::fabs(audio.left[i])),
                         static_cast<double>(std::fabs(audio.right[i]))});
        energy += audio.left[i] * audio.left[i] + audio.right[i] * audio.right[i];
    }
    const double rms = std::sqrt(energy / (2.0 * static_cast<double>(n)));
    // A target of 0 means peak-normalise to the ceiling.
    double gain = rms_target > 0.0 ? rms_target / std::max(rms, 1e-9) : peak_ceiling / peak;
    // The RMS gain is capped by the peak ceiling; e.g. RMS 0.06 aiming at 0.12 wants ×2, but a
    // peak of 0.6 under a 0.85 ceiling limits it to about ×1.42.
    gain = std::min(gain, peak_ceiling / peak);
    for (std::size_t i = 0; i < n; ++i) {
        audio.left[i] *= static_cast<float>(gain);
        audio.right[i] *= static_cast<float>(gain);
    }
}

// Silences the last few milliseconds of an effect so it ends exactly at zero.
void fade_end(Audio& audio, double seconds) {
    // The fade never runs longer than the sound itself.
    const std::size_t n = audio.frames(), m = std::min(n, frames_for(seconds));
    for (std::size_t i = 0; i < m; ++i) {
        // A linear ramp from 0 at the last frame up toward full level m frames before the end.
        const float g = static_cast<float>(i) / static_cast<float>(m);
        audio.left[n - 1 - i] *= g;
        audio.right[n - 1 - i] *= g;
    }
}

// ---------------------------------------------------------------------------
// The effects

Audio menu_scroll() {
    Audio a(frames_for(0.07), false);
    // A tick of 10 ms at 1760 Hz whose overtone dies within milliseconds.
    Instrument tick{{{1, 1, 0}, {2, 0.15, 60}}, 0.001, 0.012, 0, 0.01};
    note(a, 0.0, 0.01, 1760.0, 0.5, 0.0, tick);
    level(a, 0, 0.35);
    return a;
}

// The short two-partial voice shared by the open and back sounds.
Instrument blip() { return {{{1, 1, 0}, {2, 0.18, 20}}, 0.004, 0.055, 0, 0.03}; }

Audio menu_appear() {
    Audio a(frames_for(0.3), false);
    note(a, 0.0, 0.05, midi_hz(79), 0.5, -0.15, blip());  // G5
    note(a, 0.055, 0.05, midi_hz(86), 0.45, 0.15, blip());  // D6
    level(a, 0, 0.45);
    fade_end(a, 0.02);
    return a;
}

// The same two notes as menu_appear in reverse order, a falling step.
Audio menu_back() {
    Audio a(frames_for(0.3), false);
    note(a, 0.0, 0.05, midi_hz(86), 0.45, 0.15, blip());
    note(a, 0.055, 0.05, midi_hz(79), 0.5, -0.15, blip());
    level(a, 0, 0.45);
    fade_end(a, 0.02);
    return a;
}

// Band-passed noise swept downward, like a swish.
Audio menu_clear() {
    const double length = 0.3;
    Audio a(frames_for(length), false);
    Rng rng(31);
    StateVariable bp;
    std::vector<float> v(a.frames());
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double s = static_cast<double>(i) / RATE, x = s / length;
        // The centre falls exponentially from 2600 Hz at the start to 400 Hz at the end; e.g.
        // halfway it is near 1020 Hz.
        const double cutoff = 2600.0 * std::pow(400.0 / 2600.0, x);
        // sin² starts and ends at zero, so the swish fades in and out without clicks.
        const double env = std::pow(std::sin(PI * x), 2.0);
        v[i] = static_cast<float>(env * bp.run(rng.noise(), cutoff, 0.5));
    }
    a.mix(0.0, v, 0.0);
    level(a, 0, 0.35);
    return a;
}

Audio confirm() {
    Audio a(frames_for(0.18), false);
    Rng rng(5);
    // A 4 ms high-passed noise click that ramps linearly to zero under the tone.
    std::vector<float> click(frames_for(0.004));
    OnePole hp(3000.0);
    for (std::size_t i = 0; i < click.size(); ++i)
        click[i] = static_cast<float>(0.35 * hp.high(rng.noise()) * (1.0 - static_cast<double>(i) / click.size()));
    a.mix(0.0, click, 0.0);
    Instrument tone{{{1, 1, 0}, {2, 0.3, 25}}, 0.001, 0.04, 0, 0.02};
    note(a, 0.0, 0.04, midi_hz(88), 0.5, 0.0, tone);  // E6
    level(a, 0, 0.6);
    fade_end(a, 0.01);
    return a;
}

// Four rising music-box notes 60 ms apart, panned from left to right.
Audio confirm2() {
    Audio a(frames_for(1.0), false);
    const int notes[4] = {84, 88, 91, 96};  // C6 E6 G6 C7
    for (int i = 0; i < 4; ++i)
        note(a, 0.06 * i, 0.1, midi_hz(notes[i]), i == 3 ? 0.55 : 0.45, -0.3 + 0.2 * i, music_box());
    // Starts at 0.18 s, with the third note, and sits low beneath the rising notes.
    note(a, 0.18, 0.4, midi_hz(72), 0.2, 0.0, epiano());  // a soft C5 underneath
    add_reverb(a, 0.12);
    level(a, 0, 0.65);
    fade_end(a, 0.1);
    return a;
}

Audio save() {
    Audio a(frames_for(1.8), false);
    note(a, 0.0, 0.2, midi_hz(79), 0.5, -0.2, bell());   // G5
    note(a, 0.16, 0.2, midi_hz(84), 0.55, 0.2, bell());  // C6
    note(a, 0.16, 0.2, midi_hz(96), 0.08, 0.0, bell());  // a glint an octave up
    add_reverb(a, 0.15);
    level(a, 0, 0.8);
    fade_end(a, 0.2);
    return a;
}

Audio error_buzz() {
    Audio a(frames_for(0.36), false);
    // Only odd partials, which give a square-like buzz.
    Instrument buzz{{{1, 1, 0}, {3, 0.5, 0}, {5, 0.3, 0}, {7, 0.2, 0}, {9, 0.14, 0}, {11, 0.1, 0}},
                    0.005, 0.3, 0.85, 0.015};
    // Two buzzes at 0 and 0.17 s, each 0.11 s long.
    for (double start : {0.0, 0.17}) {
        note(a, start, 0.11, 155.0, 0.5, -0.05, buzz);
        // 155 and 164 Hz played together beat about nine times a second.
        note(a, start, 0.11, 164.0, 0.5, 0.05, buzz);  // a rough beat against the first
    }
    // The 2500 Hz low-pass dulls the buzz; each channel has its own filter state.
    OnePole lpl(2500.0), lpr(2500.0);
    for (std::size_t i = 0; i < a.frames(); ++i) {
        a.left[i] = static_cast<float>(lpl.low(a.left[i]));
        a.right[i] = static_cast<float>(lpr.low(a.right[i]));
    }
    level(a, 0, 0.6);
    fade_end(a, 0.01);
    return a;
}

Audio lose() {
    Audio a(frames_for(2.8), false);
    Instrument horn = brass();
    // Trimming to the first six partials leaves a darker horn than brass() itself.
    horn.partials.resize(6);
    const int notes[4] = {67, 66, 65, 64};  // G4 F#4 F4 E4
    // Three falling notes at 0, 0.42 and 0.84 s; the fourth note is held back for the sad ending.
    for (int i = 0; i < 3; ++i) note(a, 0.42 * i, 0.34, midi_hz(notes[i]), 0.5, 0.0, horn);
    Instrument last = horn;
    last.vibrato = 0.012;
    last.vibrato_rate = 6.0;
    last.vibrato_delay = 0.15;
    last.glide = 1.0;
    // Starts at 1.26 s (3 × 0.42), with wider vibrato and a pitch that sinks by one semitone while
    // held.
    note(a, 1.26, 1.1, midi_hz(notes[3]), 0.55, 0.0, last);
    add_reverb(a, 0.12);
    level(a, 0, 0.8);
    fade_end(a, 0.15);
    return a;
}

// A fanfare: three quick notes, then a C major chord hit at 0.39 s with a kick and a noise
// shimmer.
Audio win() {
    Audio a(frames_for(2.2), false);
    Rng rng(77);
    const Instrument horn = brass();
    const int run[3] = {72, 76, 79};  // C5 E5 G5
    for (int i = 0; i < 3; ++i) note(a, 0.13 * i, 0.1, midi_hz(run[i]), 0.45, 0.0, horn);
    const double hit = 0.39;
    note(a, hit, 0.9, midi_hz(84), 0.5, 0.0, horn);  // C6
    // Chord notes are panned (n − 64)/8: C4 at −0.5, E4 at centre, G4 at 0.375.
    for (int n : {60, 64, 67}) note(a, hit, 0.9, midi_hz(n), 0.25, (n - 64) / 8.0, horn);
    kick(a, hit, 0.35);
    std::vector<float> shimmer(frames_for(1.4));
    OnePole hp(6000.0);
    for (std::size_t i = 0; i < shimmer.size(); ++i) {
        const double s = static_cast<double>(i) / RATE;
        // High-passed noise with a 3 ms rise and a 0.45 s decay.
        shimmer[i] = static_cast<float>(0.12 * hp.high(rng.noise()) * std::min(1.0, s / 0.003) * std::exp(-s / 0.45));
    }
    a.mix(hit, shimmer, 0.2);
    add_reverb(a, 0.15);
    level(a, 0, 0.85);
    fade_end(a, 0.2);
    return a;
}

// Every random draw comes from one generator in a fixed order, so reordering the sections changes
// the coins and clicks.
Audio money() {
    Audio a(frames_for(1.5), false);
    Rng rng(2024);
    // Two key clicks.
    for (double t : {0.0, 0.07}) {
        // Each click is band-passed noise plus a 2200 Hz ping, both gone within a few
        // milliseconds.
        std::vector<float> click(frames_for(0.02));
        StateVariable bp;
        double phase = 0.0;
        for (std::size_t i = 0; i < click.size(); ++i) {
            const double s = static_cast<double>(i) / RATE;
            click[i] = static_cast<float>(0.5 * bp.run(rng.noise(), 3000.0, 0.7) * std::exp(-s / 0.003) +
                                          0.3 * sine()(phase) * std::exp(-s / 0.005));
            phase = wrap(phase + 2200.0 / RATE);
        }
        a.mix(t, click, -0.2);
    }
    // The drawer slides out and stops with a clunk.
    {
        std::vector<float> slide(frames_for(0.18));
        OnePole lp(500.0);
        for (std::size_t i = 0; i < slide.size(); ++i) {
            const double x = static_cast<double>(i) / slide.size();
            // Low-passed noise under a half-sine, so the slide swells and stops.
            slide[i] = static_cast<float>(0.8 * lp.low(rng.noise()) * std::sin(PI * x));
        }
        a.mix(0.11, slide, 0.0);
        // The thud at 0.28 s coincides with the bells.
        Instrument thud{{{1, 1, 0}, {2.3, 0.4, 30}}, 0.001, 0.04, 0, 0.02};
        note(a, 0.28, 0.03, 110.0, 0.45, 0.0, thud);
    }
    // Ka-ching: two bright bells struck together, then a sprinkle of coins.
    Instrument ching = bell();
    // A shorter decay than the bell default, so the ching does not linger.
    ching.decay = 0.55;
    note(a, 0.28, 0.1, midi_hz(96), 0.4, -0.15, ching);   // C7
    note(a, 0.28, 0.1, midi_hz(100), 0.35, 0.15, ching);  // E7
    Instrument coin{{{1, 1, 0}, {2.7, 0.4, 20}}, 0.001, 0.04, 0, 0.02};
    // Nine tiny coin pings at random times from 0.33 to 0.75 s, with random pitch, level and pan.
    for (int i = 0; i < 9; ++i)
        note(a, rng.range(0.33, 0.75), 0.02, rng.range(3500.0, 6000.0), rng.range(0.08, 0.16), rng.range(-0.6, 0.6),
             coin);
    add_reverb(a, 0.08);
    level(a, 0, 0.8);
    fade_end(a, 0.2);
    return a;
}

// Thunder as a player hears it on small speakers and headphones: a crack
// that tears across the sky, then a rumble that rolls in swells and dies
// away.  The rumble lives between about 60 and 400 Hz, where ordinary
// speakers still play; only a little weight is left beneath it.
Audio thunder() {
    const double length = 4.8;
    Rng rng(1066);

    // The rumble: noise in the band 60-400 Hz, swelling in a few peals that
    // roll from side to side; each peal opens the band a little higher.
    Audio rumble(frames_for(length), false);
    struct Peal {
        double at, width, strength, pan;
    };
    // The first peal is fixed at 0.3 s, just after the crack.
    std::vector<Peal> peals{{0.3, 0.22, 1.0, -0.2}};
    // Six more peals about 0.5 s apart, each jittered by up to 0.1 s, with strength falling 10%
    // per peal.
    for (int k = 0; k < 6; ++k)
        peals.push_back({0.7 + 0.5 * k + rng.range(-0.1, 0.1), rng.range(0.2, 0.35),
                         (1.0 - 0.1 * k) * rng.range(0.8, 1.0), rng.range(-0.6, 0.6)});
    OnePole lp1(300.0), lp2(300.0), hp1(65.0), hp2(65.0), weight_lp(90.0), weight_hp(35.0);
    OnePole own_l_lp(300.0), own_r_lp(300.0), own_l_hp(65.0), own_r_hp(65.0);
    for (std::size_t i = 0; i < rumble.frames(); ++i) {
        const double s = static_cast<double>(i) / RATE;
        // A baseline of 0.25 keeps a low rumble between peals and weights the pan toward centre.
        double swell = 0.25, pan = 0.0, sum = 0.25;
        for (const Peal& p : peals) {
            // Each peal is a Gaussian bump of width p.width; e.g. one width away from its centre
            // it is e^-1, about 0.37, of its strength.
            const double g = p.strength * std::exp(-std::pow((s - p.at) / p.width, 2.0));
            swell += g;
            pan += g * p.pan;
            sum += g;
        }
        // The pan is the strength-weighted mean of the peal pans.
        pan /= sum;
        const double env = std::min(1.0, s / 0.05) * std::exp(-s / 3.0) * swell;
        // Louder swells open the low-pass from 180 Hz up to 400 Hz.
        const double open = 180.0 + 220.0 * std::min(1.0, swell);
        // Retuned every frame, since the cutoff follows the swell.
        lp1.set(open);
        lp2.set(open);
        // Two low-pass and two high-pass stages make the 65-400 Hz band steeper than a single pair
        // would.
        const double band = hp2.high(hp1.high(lp2.low(lp1.low(rng.noise()))));
        // A separate 35-90 Hz layer adds weight below the band.
        const double weight = weight_hp.high(weight_lp.low(rng.noise()));
        // Independent noise per side gives the rumble width that the shared signal lacks.
        const double own_l = own_l_hp.high(own_l_lp.low(rng.noise()));
        const double own_r = own_r_hp.high(own_r_lp.low(rng.noise()));
        const double common = env * (band + 0.5 * weight);
        // Constant power with both sides at √0.5 at centre, unlike Audio::mix, which has unity
        // gain at centre.
        const double gl = std::sqrt(0.5 - 0.5 * pan), gr = std::sqrt(0.5 + 0.5 * pan);
        rumble.add(static_cast<long long>(i), common * gl + 0.3 * env * own_l, common * gr + 0.3 * env * own_r);
    }
    // Thunder is loud: the rumble's peaks are squashed, so it stands as loud
    // as the other effects without clipping; the hiss squashing makes is
    // filtered off again.
    level(rumble, 0, 1.0);
    // tanh(3.5x) of the normalised rumble limits its peaks; the 1200 Hz low-pass removes the hiss
    // this adds, and the second level restores the peak.
    OnePole hiss_l(1200.0), hiss_r(1200.0);
    for (std::size_t i = 0; i < rumble.frames(); ++i) {
        rumble.left[i] = static_cast<float>(hiss_l.low(std::tanh(3.5 * rumble.left[i])));
        rumble.right[i] = static_cast<float>(hiss_r.low(std::tanh(3.5 * rumble.right[i])));
    }
    level(rumble, 0, 1.0);

    // The crack: a burst of sharp snaps over the first 0.15 s, over a bright
    // tearing hiss.
    Audio a(rumble.frames(), false);
    // The crack is rendered in its own 0.6 s buffer and mixed at time 0.
    std::vector<float> crack(frames_for(0.6));
    OnePole hp(700.0), lp(6000.0), tear_hp(350.0), tear_lp(3500.0);
    // Each row holds a start time and a strength; the first snap is fixed at 0 s with strength 1.
    double snaps[9][2];
    for (int k = 0; k < 9; ++k) {
        snaps[k][0] = k == 0 ? 0.0 : rng.range(0.005, 0.15);
        snaps[k][1] = k == 0 ? 1.0 : rng.range(0.35, 0.8);
    }
    for (std::size_t i = 0; i < crack.size(); ++i) {
        const double s = static_cast<double>(i) / RATE;
        double snap = 0.0;
        // Snaps that have started add exponential tails with a 6 ms time constant.
        for (const auto& k : snaps)
            if (s >= k[0]) snap += k[1] * std::exp(-(s - k[0]) / 0.006);
        // The tearing hiss rises over 3 ms and decays over 0.12 s.
        const double tear = std::min(1.0, s / 0.003) * std::exp(-s / 0.12);
        // Snaps that overlap saturate instead of adding up.
        crack[i] = static_cast<float>(0.35 * std::tanh(2.0 * snap * hp.high(lp.low(rng.noise()))) +
                                      0.3 * tear * tear_hp.high(tear_lp.low(rng.noise())));
    }
    a.mix(0.0, crack, -0.25);
    // The levelled rumble is added sample by sample under the crack.
    for (std::size_t i = 0; i < a.frames(); ++i) {
        a.left[i] += rumble.left[i];
        a.right[i] += rumble.right[i];
    }
    level(a, 0, 0.85);
    // A long 0.8 s fade, because the rumble is still audible near the end.
    fade_end(a, 0.8);
    return a;
}

Audio intro() {
    Audio a(frames_for(2.6), false);
    // "Zvk": a quick upward zip.
    {
        // A 0.14 s sweep whose pitch rises by a factor of 8, from 300 Hz to 2400 Hz.
        std::vector<float> zip(frames_for(0.14));
        double phase = 0.0;
        for (std::size_t i = 0; i < zip.size(); ++i) {
            const double x = static_cast<double>(i) / zip.size();
            const double f = 300.0 * std::pow(8.0, x);
            // A sin(πx) envelope and a second harmonic at 0.3 on the rising tone.
            zip[i] = static_cast<float>(0.35 * std::sin(PI * x) * (sine()(phase) + 0.3 * sine()(wrap(2 * phase))));
            phase = wrap(phase + f / RATE);
        }
        a.mix(0.0, zip, -0.3);
    }
    // A warm chord swells under it...
    Instrument swell = pad();
    swell.attack = 0.5;
    // Each chord note gets the note number as its seed, so their detuned copies start at different
    // phases.
    for (int n : {48, 55, 64, 71}) note(a, 0.0, 1.3, midi_hz(n), 0.16, (n - 60) / 20.0, swell, n);
    // ...and a bright strum lands on it.
    const int strum[5] = {72, 76, 79, 83, 84};  // C5 E5 G5 B5 C6
    // Five plucked notes 25 ms apart, panned from −0.4 to 0.4, landing on the chord.
    for (int i = 0; i < 5; ++i) note(a, 0.14 + 0.025 * i, 0.6, midi_hz(strum[i]), 0.3, -0.4 + 0.2 * i, pluck());
    note(a, 0.26, 0.3, midi_hz(96), 0.2, 0.3, bell());
    add_reverb(a, 0.2);
    level(a, 0, 0.8);
    fade_end(a, 0.3);
    return a;
}

// ---------------------------------------------------------------------------
// The music: each track is a small song, composed by rule from its own seed
// over a fixed form and chord progression, and rendered as a seamless loop
// of whole bars.

using Scale = std::array<int, 7>;
// Semitone offsets of the seven degrees above the tonic.
constexpr Scale MAJOR{0, 2, 4, 5, 7, 9, 11};
constexpr Scale MINOR{0, 2, 3, 5, 7, 8, 10};
constexpr Scale DORIAN{0, 2, 3, 5, 7, 9, 10};

enum class BassStyle { RootFifth, Pulse, Walk, Half, Oompah, Funk, Waltz };
// Bit flags combined with |, each adding a comping layer in MusicRenderer::comp.
enum Comp : unsigned { PAD = 1, ARP = 2, STABS = 4, OFFBEAT = 8, WALTZ_CHORDS = 16, BROKEN = 32 };

// Every field is positional in the list built by songs(), so the field order and that list must
// change together.
struct Song {
    double bpm;
    int beats;                     // per bar: 4 or 3
    int tonic;                     // MIDI note of the melody's tonic
    Scale scale;
    std::array<int, 4> chords_a;   // chord root as scale degree, bar by bar
    std::array<int, 4> chords_b;
    int bars;                      // a multiple of four
    double swing;                  // 0 straight .. 1 full triplet swing
    int density;                   // melody: 0 sparse, 1 even, 2 busy
    Instrument lead, comp_voice, arp_voice, bass_voice;
    BassStyle bass;
    unsigned comp;
    bool sevenths;
    bool harmony;                  // a second voice a third below in repeats
    // Each character is one sixteenth: 'X' loud, 'x' medium, 'o' soft, any other character a rest;
    // shorter patterns repeat.
    const char* kick;              // sixteenth steps per bar, "" for none
    const char* snare;
    const char* hat;
    const char* extra;
    // extra_kind picks the sound for the extra pattern and snare_kind for the snare pattern; NONE
    // plays the plain snare.
    enum { NONE, SHAKER, RIM, CLAP, BRUSH, HAT } extra_kind, snare_kind;
    double reverb;
    // The base seed from which the melody, drums and per-note seeds are all derived.
    std::uint64_t seed;
};

struct MelodyNote {
    // pos and len are in eighths within the bar.
    int bar, pos, len;  // in eighths
    int degree;         // scale steps above the tonic
    double velocity;
};

struct Rhythm {
    std::vector<std::pair<int, int>> notes;  // (position, length) in eighths
};

// Four-beat rhythms each fill the 8 eighths of a bar, three-beat ones the 6; the tables are built
// once.
const std::vector<Rhythm>& rhythms(int beats) {
    static const std::vector<Rhythm> four{
        {{{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
        {{{0, 3}, {3, 1}, {4, 2}, {6, 2}}},
        {{{0, 2}, {2, 1}, {3, 1}, {4, 4}}},
        {{{0, 1}, {1, 1}, {2, 2}, {4, 2}, {6, 2}}},
        {{{0, 2}, {2, 2}, {4, 4}}},
        {{{0, 4}, {4, 2}, {6, 2}}},
        {{{0, 3}, {3, 3}, {6, 2}}},
        {{{0, 2}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 2}}},
        {{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {6, 2}}},
        {{{0, 6}, {6, 2}}},
        {{{0, 3}, {3, 1}, {4, 3}, {7, 1}}},
    };
    static const std::vector<Rhythm> three{
        {{{0, 2}, {2, 2}, {4, 2}}},
        {{{0, 4}, {4, 2}}},
        {{{0, 3}, {3, 1}, {4, 2}}},
        {{{0, 2}, {2, 1}, {3, 1}, {4, 2}}},
        {{{0, 1}, {1, 1}, {2, 2}, {4, 2}}},
        {{{0, 2}, {2, 4}}},
    };
    return beats == 3 ? three : four;
}

// Cadence rhythms may stop early and leave a rest; e.g. {0,2},{2,4} ends at eighth 6 of 8.
const std::vector<Rhythm>& cadences(int beats) {
    static const std::vector<Rhythm> four{
        {{{0, 8}}}, {{{0, 2}, {2, 6}}}, {{{0, 4}, {4, 4}}}, {{{0, 3}, {3, 5}}}, {{{0, 2}, {2, 4}}},
    };
    static const std::vector<Rhythm> three{{{{0, 6}}}, {{{0, 2}, {2, 4}}}, {{{0, 4}}}};
    return beats == 3 ? three : four;
}

// Draws until a rhythm's note count suits the density: at most 3 when sparse, 3-5 when even, at
// least 4 when busy; each table has a fit for each density.
int pick_rhythm(const Song& song, Rng& rng) {
    const auto& all = rhythms(song.beats);
    for (;;) {
        const int i = rng.below(static_cast<int>(all.size()));
        const std::size_t count = all[static_cast<std::size_t>(i)].notes.size();
        const bool fits = song.density == 0 ? count <= 3 : song.density == 1 ? count >= 3 && count <= 5 : count >= 4;
        if (fits) return i;
    }
}

// A modulo that is never negative; e.g. floor_mod(-1, 7) is 6.
int floor_mod(int a, int m) { return ((a % m) + m) % m; }
bool is_chord_tone(int degree, int chord) {
    // A degree is a chord tone when it lies 0, 2 or 4 scale steps above the chord root, in any
    // octave.
    const int d = floor_mod(degree - chord, 7);
    return d == 0 || d == 2 || d == 4;
}
// Searches outward and prefers the lower tone at equal distance; chord tones are never more than
// two steps apart, so the search ends early.
int nearest_chord_tone(int degree, int chord) {
    for (int step = 0; step < 4; ++step) {
        if (is_chord_tone(degree - step, chord)) return degree - step;
        if (is_chord_tone(degree + step, chord)) return degree + step;
    }
    return degree;
}

// One four-bar phrase: bars 1 and 3 share a rhythm and contour, bar 4 is a
// cadence that closes on the tonic when `closing`, else on an open note.
std::vector<MelodyNote> make_phrase(const Song& song, const std::array<int, 4>& chords, int first_bar,
                                    std::uint64_t seed, int center, bool closing) {
    // The whole phrase comes from this seed, so equal seeds give the same notes until the closing
    // decision.
    Rng rng(seed);
    const int ra = pick_rhythm(song, rng);
    int rb = pick_rhythm(song, rng);
    // A repeat is redrawn once, so bars 1 and 2 usually differ.
    if (rb == ra) rb = pick_rhythm(song, rng);
    const int rc = rng.below(static_cast<int>(cadences(song.beats).size()));
    // Bar 3 reuses bar 1's rhythm, so bar 1's list of degrees has exactly one entry per bar 3
    // note.
    const Rhythm* bars[4] = {&rhythms(song.beats)[static_cast<std::size_t>(ra)],
                             &rhythms(song.beats)[static_cast<std::size_t>(rb)],
                             &rhythms(song.beats)[static_cast<std::size_t>(ra)],
                             &cadences(song.beats)[static_cast<std::size_t>(rc)]};
    // The distance between the bar 1 and bar 3 chords, folded into −3..3; e.g. chords 0 and 5 give
    // 5, which becomes −2.
    int shift = floor_mod(chords[2] - chords[0], 7);
    if (shift > 3) shift -= 7;

    std::vector<MelodyNote> out;
    std::vector<int> first_bar_degrees;
    // The phrase starts within one step of the centre.
    int current = center + rng.below(3) - 1;
    for (int b = 0; b < 4; ++b) {
        const auto& notes = bars[b]->notes;
        for (std::size_t j = 0; j < notes.size(); ++j) {
            const auto [pos, len] = notes[j];
            // Strong positions are the downbeat and, in four, beat 3.
            const bool strong = pos == 0 || (song.beats == 4 && pos == 4);
            const bool last = b == 3 && j + 1 == notes.size();
            int degree;
            if (b == 2) {
                // Bar 3 is bar 1 moved by the chord distance, with strong notes pulled onto the
                // bar 3 chord.
                degree = first_bar_degrees[j] + shift;
                if (strong) degree = nearest_chord_tone(degree, chords[2]);
            } else if (last) {
                if (closing) {
                    // Rounds to the nearest tonic octave; e.g. degree 5 gives lround(0.71) × 7 =
                    // 7.
                    degree = static_cast<int>(std::lround(current / 7.0)) * 7;
                } else {
                    // An open ending: the nearest fifth or second of the scale.
                    degree = current;
                    // Searches outward for a degree on the scale's fifth or second, checking the
                    // lower side first.
                    for (int step = 0; step < 4; ++step) {
                        if (floor_mod(current - step, 7) == 4 || floor_mod(current - step, 7) == 1) {
                            degree = current - step;
                            break;
                        }
                        if (floor_mod(current + step, 7) == 4 || floor_mod(current + step, 7) == 1) {
                            degree = current + step;
                            break;
                        }
                    }
                }
            } else if (strong || j == 0) {
                // Strong and first notes land on a chord tone within two steps of the current
                // note.
                degree = nearest_chord_tone(current + rng.below(5) - 2, chords[static_cast<std::size_t>(b)]);
            } else {
                // Steps of one dominate, and upward steps reach 3.
                static const int steps[] = {-2, -1, -1, -1, -1, 0, 1, 1, 1, 1, 2, 3};
                int step = steps[rng.below(12)];
                // Past the range limits only steps back toward the centre are taken.
                if (current > center + 4 && step > 0) step = -step;
                if (current < center - 3 && step < 0) step = -step;
                degree = current + step;
            }
            while (degree > center + 6) degree -= 2;
            while (degree < center - 5) degree += 2;
            // Recorded after clamping, so bar 3 starts from the notes actually played.
            if (b == 0) first_bar_degrees.push_back(degree);
            const double accent = strong ? 1.0 : 0.82;
            // Accented notes use 1.0 and others 0.82, each varied by up to ±6%.
            out.push_back({first_bar + b, pos, len, degree, accent * (1.0 + 0.06 * rng.noise())});
            current = degree;
        }
    }
    return out;
}

class MusicRenderer {
public:
    // The loop is exactly bars × beats beats long; e.g. 16 bars of 4 at 112 bpm is 34.29 s,
    // 1512000 frames.
    explicit MusicRenderer(const Song& song)
        : song_(song),
          eighth_(60.0 / song.bpm / 2.0),
          audio_(frames_for(song.bars * song.beats * 60.0 / song.bpm), true),
          rng_(song.seed * 7 + 3) {}

    // Notes are drawn in a fixed order: melody first, then bass, comp and drums bar by bar; seed()
    // numbers notes in that order, so reordering changes the sound.
    Audio render() {
        compose_melody();
        for (int bar = 0; bar < song_.bars; ++bar) {
            bass(bar);
            comp(bar);
            drums(bar);
        }
        // The buffer loops, so add_reverb runs two passes and the tail wraps into the start.
        add_reverb(audio_, song_.reverb);
        level(audio_, 0.12, 0.85);
        // audio_ is moved out, so render is meant to run once per renderer.
        return std::move(audio_);
    }

private:
    // Seconds from the loop start to an eighth of a bar, with swing.
    double at(int bar, double eighths) const {
        // Bars and eighths are counted from the loop start; e.g. at 88 bpm an eighth is 0.341 s.
        double t = (bar * song_.beats * 2 + eighths) * eighth_;
        const double frac = eighths - std::floor(eighths);
        // Odd whole eighths are delayed by a third of an eighth at full swing; e.g. swing 1 at 88
        // bpm puts eighth 1 at 0.455 s instead of 0.341 s.
        if (static_cast<int>(std::floor(eighths)) % 2 == 1 && frac == 0.0) t += song_.swing * eighth_ / 3.0;
        // Sixteenths between eighths are delayed by half as much.
        if (frac == 0.5) t += song_.swing * eighth_ / 6.0;
        return t;
    }
    // B sections use chords_b, all other sections chords_a, each by bar within its phrase.
    int chord_of(int bar) const {
        return section_b(bar) ? song_.chords_b[static_cast<std::size_t>(bar % 4)]
                              : song_.chords_a[static_cast<std::size_t>(bar % 4)];
    }
    // Phrases go A A' B A' (16 bars), A B A' (12), A A' (8), A A' B B' A A' (24).
    char section(int bar) const {
        const int phrase = bar / 4, phrases = song_.bars / 4;
        // Lower case marks a phrase with an open ending, upper case one that closes on the tonic;
        // e.g. 16 bars use "aAbA".
        static const char* forms[] = {"", "a", "aA", "abA", "aAbA", "aAbBA", "aAbBaA"};
        return forms[std::min(phrases, 6)][phrase];
    }
    bool section_b(int bar) const { return section(bar) == 'b' || section(bar) == 'B'; }

    int scale_note(int degree, int base) const {
        // Degrees wrap into octaves by floor division; e.g. in major, degree -1 is 11 − 12 = one
        // semitone below the tonic.
        return base + song_.scale[static_cast<std::size_t>(floor_mod(degree, 7))] + 12 * ((degree - floor_mod(degree, 7)) / 7);
    }
    int tonic() const { return song_.tonic; }
    // The chord's tones from low to high, in MIDI notes around a register.
    std::vector<int> chord_notes(int chord, int low) const {
        // Thirds stacked on the root (degrees +0, +2, +4, and +6 with sevenths), each folded into
        // [low, low+12) and sorted, so the voicing depends on low.
        std::vector<int> notes;
        const int count = song_.sevenths ? 4 : 3;
        for (int k = 0; k < count; ++k) {
            int n = scale_note(chord + 2 * k, tonic());
            while (n < low) n += 12;
            while (n >= low + 12) n -= 12;
            notes.push_back(n);
        }
        std::sort(notes.begin(), notes.end());
        return notes;
    }
    // Folded into MIDI 34..45; e.g. a root at 72 becomes 36.
    int bass_root(int chord) const {
        int n = scale_note(chord, tonic());
        while (n >= 46) n -= 12;
        while (n < 34) n += 12;
        return n;
    }

    void compose_melody() {
        const int center = 4;
        // Every a and A phrase shares a_seed, so the repeat plays the same notes and changes only
        // the final note.
        const std::uint64_t a_seed = song_.seed * 101 + 1, b_seed = song_.seed * 101 + 2;
        for (int phrase = 0; phrase < song_.bars / 4; ++phrase) {
            const int bar = phrase * 4;
            const char kind = section(bar);
            const bool b = kind == 'b' || kind == 'B';
            // Only uppercase phrases close on the tonic, and only they get the harmony voice.
            const bool closing = kind == 'A' || kind == 'B';
            auto notes = make_phrase(song_, b ? song_.chords_b : song_.chords_a, bar, b ? b_seed : a_seed,
                                     b ? center + 2 : center, closing);
            const bool with_harmony = song_.harmony && (kind == 'A' || kind == 'B');
            for (const MelodyNote& n : notes) {
                const double start = at(n.bar, n.pos);
                // Each note sounds for 92% of its slot, measured after swing.
                const double length = (at(n.bar, n.pos + n.len) - start) * 0.92;
                const double amp = 0.40 * n.velocity;
                note(audio_, start, length, midi_hz(scale_note(n.degree, tonic())), amp, 0.08, song_.lead, seed());
                // Two scale steps lower, at 45% level and panned left.
                if (with_harmony)
                    note(audio_, start, length, midi_hz(scale_note(n.degree - 2, tonic())), amp * 0.45, -0.35,
                         song_.lead, seed());
            }
        }
    }

    void bass(int bar) {
        const int chord = chord_of(bar), next = chord_of((bar + 1) % song_.bars);
        const int root = bass_root(chord);
        // The fifth and third are taken as intervals above the folded root; adding 24 keeps the
        // difference positive before % 12.
        const int fifth = root + (scale_note(chord + 4, tonic()) - scale_note(chord, tonic()) + 24) % 12;
        const int third = root + (scale_note(chord + 2, tonic()) - scale_note(chord, tonic()) + 24) % 12;
        const int next_root = bass_root(next);
        // A semitone below the next root when it rises, else a semitone above; the last bar looks
        // ahead to bar 0, because the song loops.
        const int approach = next_root > root ? next_root - 1 : next_root + 1;
        std::vector<std::tuple<int, int, int>> hits;  // position, length (eighths), note
        switch (song_.bass) {
        case BassStyle::RootFifth: hits = {{0, 3, root}, {3, 1, root}, {4, 3, fifth}, {7, 1, root + 12}}; break;
        case BassStyle::Pulse:
            // Eight eighths alternating root and upper octave, with the fifth on eighth 6.
            for (int p = 0; p < 8; ++p) hits.emplace_back(p, 1, p == 6 ? fifth : p % 2 ? root + 12 : root);
            break;
        case BassStyle::Walk: hits = {{0, 2, root}, {2, 2, third}, {4, 2, fifth}, {6, 2, approach}}; break;
        case BassStyle::Half: hits = {{0, 4, root}, {4, 4, fifth}}; break;
        case BassStyle::Oompah: hits = {{0, 2, root}, {4, 2, fifth}}; break;
        case BassStyle::Funk:
            hits = {{0, 2, root}, {3, 1, root}, {4, 1, root + 12}, {5, 1, root}, {6, 1, fifth}, {7, 1, approach}};
            break;
        // Waltz bass alternates root and fifth from bar to bar.
        case BassStyle::Waltz: hits = {{0, 2, bar % 2 ? fifth : root}}; break;
        }
        for (auto [pos, len, n] : hits) {
            const double start = at(bar, pos);
            // Downbeats are played louder than the other hits.
            note(audio_, start, (at(bar, pos + len) - start) * 0.9, midi_hz(n), 0.28 * (pos == 0 ? 1.0 : 0.85), 0.0,
                 song_.bass_voice, seed());
        }
    }

    void chord_hit(int bar, double pos, double len, const std::vector<int>& notes, double amp,
                   const Instrument& voice) {
        const double start = at(bar, pos);
        const double length = at(bar, pos + len) - start;
        for (std::size_t k = 0; k < notes.size(); ++k) {
            // Chord tones are spread from −0.4 to 0.4 across the field.
            const double pan = notes.size() > 1 ? -0.4 + 0.8 * static_cast<double>(k) / (notes.size() - 1) : 0.0;
            // Each tone is delayed by 6 ms more than the one below, a slight strum.
            note(audio_, start + 0.006 * static_cast<double>(k), length, midi_hz(notes[k]), amp, pan, voice, seed());
        }
    }

    void comp(int bar) {
        const int chord = chord_of(bar);
        const int bar_eighths = song_.beats * 2;
        // The middle register sits a fifth below the tonic.
        const std::vector<int> mid = chord_notes(chord, tonic() - 7);
        // The pad always uses the pad() instrument, whatever comp_voice is.
        if (song_.comp & PAD) chord_hit(bar, 0, bar_eighths, mid, 0.065, pad());
        if (song_.comp & STABS) {
            // STABS play on eighths 2 and 6; three-beat songs do not set STABS.
            for (int pos : {2, 6}) chord_hit(bar, pos, 1.5, mid, 0.07, song_.comp_voice);
        }
        if (song_.comp & OFFBEAT) {
            for (int pos = 1; pos < bar_eighths; pos += 2) chord_hit(bar, pos, 0.7, mid, 0.045, song_.comp_voice);
        }
        if (song_.comp & WALTZ_CHORDS) {
            for (int pos : {2, 4}) chord_hit(bar, pos, 1.6, mid, 0.06, song_.comp_voice);
        }
        if (song_.comp & ARP) {
            std::vector<int> tones = chord_notes(chord, tonic());
            // The root an octave up is appended so the arpeggio rises over four tones.
            tones.push_back(tones.front() + 12);
            static const int order[8] = {0, 1, 2, 3, 2, 1, 3, 2};
            for (int pos = 0; pos < bar_eighths; ++pos) {
                // The order values stay below the tone count, so the modulo only guards the index.
                const int n = tones[static_cast<std::size_t>(order[pos % 8]) % tones.size()];
                const double start = at(bar, pos);
                note(audio_, start, eighth_ * 0.8, midi_hz(n), 0.085 * (pos % 2 ? 0.8 : 1.0), pos % 2 ? 0.35 : -0.35,
                     song_.arp_voice, seed());
            }
        }
        if (song_.comp & BROKEN) {
            // Low root, then the upper tones in turn: the pianist's broken chord.
            const std::vector<int> tones = chord_notes(chord, tonic() - 5);
            // The low note is the bass root an octave up.
            const int low = bass_root(chord) + 12;
            static const int order[8] = {-1, 1, 0, 2, -1, 1, 0, 2};
            for (int pos = 0; pos < bar_eighths; ++pos) {
                const int k = order[pos % 8];
                const int n = k < 0 ? low : tones[static_cast<std::size_t>(k) % tones.size()];
                const double start = at(bar, pos);
                note(audio_, start, eighth_ * 1.6, midi_hz(n), 0.08 * (k < 0 ? 1.0 : 0.75), k < 0 ? -0.2 : 0.25,
                     song_.arp_voice, seed());
            }
        }
    }

    // Maps a drum pattern character to its velocity; any other character is a rest.
    static double velocity_of(char c) { return c == 'X' ? 1.0 : c == 'x' ? 0.75 : c == 'o' ? 0.4 : 0.0; }

    void drums(int bar) {
        // One step per sixteenth, e.g. 16 in four and 12 in three.
        const int steps = song_.beats * 4;
        // The last bar of each four-bar phrase gets a fill, but only in songs that have a snare
        // pattern.
        const bool fill = bar % 4 == 3 && song_.snare[0] != '\0';
        for (int s = 0; s < steps; ++s) {
            // Odd steps fall halfway between eighths, where at adds the smaller swing delay.
            const double pos = s / 2.0;
            const double t = at(bar, pos);
            auto step = [&](const char* pattern) {
                return pattern[0] == '\0' ? 0.0 : velocity_of(pattern[s % static_cast<int>(std::strlen(pattern))]);
            };
            // Drawn on every step, hit or not, so the drum generator's sequence depends only on
            // the bar and step count.
            const double humanize = 1.0 + 0.07 * rng_.noise();
            if (double v = step(song_.kick); v > 0) kick(audio_, t, 0.4 * v * humanize);
            double sv = step(song_.snare);
            // The fill raises the last three sixteenths to at least 0.4, and the final one to
            // 0.75.
            if (fill && s >= steps - 3) sv = std::max(sv, s == steps - 1 ? 0.75 : 0.4);
            if (sv > 0) play_kind(song_.snare_kind, t, sv * humanize, 0.24);
            if (double v = step(song_.hat); v > 0) hat(audio_, t, 0.08 * v * humanize, rng_);
            if (double v = step(song_.extra); v > 0) play_kind(song_.extra_kind, t, v * humanize, 0.1);
        }
    }

    // amp is the base level for the role: 0.24 for the snare, 0.1 for extra percussion.
    void play_kind(int kind, double t, double v, double amp) {
        switch (kind) {
        case Song::SHAKER: shaker(audio_, t, amp * v, rng_); break;
        case Song::RIM: rim(audio_, t, amp * v, rng_); break;
        case Song::CLAP: clap(audio_, t, amp * v, rng_); break;
        case Song::BRUSH: snare(audio_, t, amp * v, rng_, true); break;
        // The hat option is quieter and shorter than the song's main hat.
        case Song::HAT: hat(audio_, t, amp * 0.6 * v, rng_, 0.02); break;
        default: snare(audio_, t, amp * v, rng_); break;
        }
    }

    // Numbers notes from 1 upward, giving each rendered note its own seed.
    std::uint64_t seed() { return ++notes_; }

    // A reference, so the Song must outlive the renderer.
    const Song& song_;
    double eighth_;
    Audio audio_;
    Rng rng_;
    std::uint64_t notes_ = 0;
};

// Each song lists, in field order: tempo, beats, tonic, scale, chord rows, bars, swing, density,
// four instruments, bass style, comp flags, sevenths, harmony, four drum patterns, extra and snare
// kinds, reverb and seed.
std::vector<Song> songs() {
    using S = Song;
    std::vector<Song> list;
    // r1: a bright morning at the stand.  C major, marimba over arpeggios.
    list.push_back({112, 4, 72, MAJOR, {0, 4, 5, 3}, {3, 4, 2, 5}, 16, 0.0, 1, marimba(), epiano(), pluck(),
                    warm_bass(), BassStyle::RootFifth, PAD | ARP, false, false, "x.......x.......",
                    "....x.......x...", "x.x.x.x.x.x.x.x.", "", S::NONE, S::NONE, 0.18, 1});
    // r2: a lazy swung afternoon.  F major, vibraphone and walking bass.
    list.push_back({88, 4, 65, MAJOR, {0, 5, 1, 4}, {3, 2, 1, 4}, 12, 1.0, 1, vibes(), epiano(), pluck(),
                    pluck_bass(), BassStyle::Walk, STABS, true, false, "x.........x.....", "....x.......x...",
                    "x...x.x.x...x.x.", "", S::NONE, S::BRUSH, 0.25, 2});
    // r3: the lemonade parade.  B-flat major, whistled tune over oom-pah.
    list.push_back({120, 4, 70, MAJOR, {0, 3, 0, 4}, {3, 0, 1, 4}, 16, 0.0, 1, whistle(), organ(), pluck(),
                    warm_bass(), BassStyle::Oompah, STABS, false, true, "x.......x.......", "..o.x.o...o.x.oo",
                    "", "", S::NONE, S::NONE, 0.2, 3});
    // r4: rain on the awning.  A minor, soft bells over a pad.
    list.push_back({76, 4, 69, MINOR, {0, 5, 2, 6}, {3, 0, 5, 4}, 12, 0.0, 0, bell(), epiano(), pluck(),
                    warm_bass(), BassStyle::Half, PAD | BROKEN, false, false, "x.........x.....", "", "",
                    "..x...x...x...x.", S::SHAKER, S::NONE, 0.32, 4});
    // r5: market bustle.  G major, a soft square lead and busy hats.
    list.push_back({128, 4, 67, MAJOR, {0, 3, 4, 3}, {5, 3, 0, 4}, 16, 0.0, 2, soft_square(), organ(), marimba(),
                    pluck_bass(), BassStyle::Pulse, ARP | OFFBEAT, false, false, "x.......x.x.....",
                    "....x.......x...", "XoxoXoxoXoxoXoxo", "", S::NONE, S::NONE, 0.15, 5});
    // r6: the porch waltz.  E-flat major in three, music box and soft chords.
    list.push_back({138, 3, 75, MAJOR, {0, 3, 4, 0}, {5, 1, 4, 4}, 24, 0.0, 1, music_box(), epiano(), pluck(),
                    warm_bass(), BassStyle::Waltz, WALTZ_CHORDS | PAD, false, true, "", "", "", "", S::NONE,
                    S::NONE, 0.3, 6});
    // r7: sidewalk shuffle.  D dorian, plucked lead, funky bass.
    list.push_back({100, 4, 74, DORIAN, {0, 3, 0, 3}, {2, 6, 3, 3}, 16, 0.3, 1, pluck(), epiano(), pluck(),
                    warm_bass(), BassStyle::Funk, OFFBEAT, true, false, "x..x..x...x.....", "....x..o.o..x...",
                    "x.x.x.x.x.x.x.xx", "", S::NONE, S::NONE, 0.2, 7});
    // r8: evening breeze.  E minor, flute over pad and gentle arpeggio.
    list.push_back({88, 4, 64, MINOR, {0, 3, 6, 2}, {5, 6, 0, 4}, 12, 0.0, 0, flute(), epiano(), pluck(),
                    warm_bass(), BassStyle::Half, PAD | ARP, false, false, "x.......x.......", "....x.......x...",
                    "", "x.x.x.x.x.x.x.x.", S::SHAKER, S::RIM, 0.3, 8});
    // r9: fizz pop.  A major, quick and bouncy, four on the floor.
    list.push_back({140, 4, 69, MAJOR, {0, 2, 3, 4}, {5, 3, 0, 4}, 24, 0.0, 2, pluck(), organ(), marimba(),
                    pluck_bass(), BassStyle::Pulse, ARP | OFFBEAT, false, true, "x...x...x...x...",
                    "....x.......x...", "..x...x...x...x.", "o.o.o.o.o.o.o.o.", S::HAT, S::CLAP, 0.15, 9});
    // r10: sundown.  D-flat major, slow piano with broken chords.
    list.push_back({72, 4, 61, MAJOR, {0, 4, 5, 2}, {3, 0, 3, 4}, 12, 0.0, 0, piano(), epiano(), piano(),
                    warm_bass(), BassStyle::Half, BROKEN | PAD, false, false, "x...............", "....x.......x...",
                    "", "", S::NONE, S::BRUSH, 0.32, 10});
    return list;
}

// ---------------------------------------------------------------------------
// Ogg Vorbis

std::vector<unsigned char> encode_ogg(const Audio& audio, float quality, int serial, const std::string& title) {
    vorbis_info info;
    vorbis_info_init(&info);
    // Stereo VBR at RATE; a quality setup the library rejects ends the job with an exception.
    if (vorbis_encode_init_vbr(&info, 2, RATE, quality) != 0) throw std::runtime_error("vorbis setup failed");
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", title.c_str());
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // Each entry gets its own stream serial from main.
    ogg_stream_init(&stream, serial);

    std::vector<unsigned char> out;
    ogg_page page;
    // An Ogg page is its header bytes followed by its body bytes.
    auto append = [&](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    ogg_packet header, header_comment, header_code;
    // The three Vorbis header packets are flushed onto their own pages before any audio, as Ogg
    // Vorbis requires.
    vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &header_comment);
    ogg_stream_packetin(&stream, &header_code);
    while (ogg_stream_flush(&stream, &page) != 0) append(page);

    // Moves every finished block through analysis and bitrate management, and writes out each page
    // as it fills.
    auto drain = [&] {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) append(page);
            }
        }
    };
    // Samples are fed in chunks of 4096 frames.
    const std::size_t n = audio.frames(), chunk = 4096;
    for (std::size_t at = 0; at < n; at += chunk) {
        const std::size_t count = std::min(chunk, n - at);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
        for (std::size_t i = 0; i < count; ++i) {
            // Clamped to [-1, 1] before encoding.
            buffer[0][i] = std::clamp(audio.left[at + i], -1.0f, 1.0f);
            buffer[1][i] = std::clamp(audio.right[at + i], -1.0f, 1.0f);
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        drain();
    }
    // Writing zero frames marks the end of stream, so the last blocks and the final page are
    // emitted.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0) append(page);

    // Encoder state is released in the reverse order of setup.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// A job that describes one archive entry; workers fill ogg, and write_archive reads it.
struct Entry {
    std::string name;
    std::function<Audio()> make;
    // Vorbis quality; also the scheduling key in main, where lower values run first.
    float quality;
    std::string title;
    std::vector<unsigned char> ogg;
};

// Pairs every name in SFX_NAMES with the function that makes its sound, then appends one music
// entry per MUSIC_TRACKS name.
std::vector<Entry> entries() {
    const std::map<std::string_view, std::function<Audio()>> effects{
        {"menu_scroll", menu_scroll}, {"menu_appear", menu_appear}, {"menu_back", menu_back},
        {"menu_clear", menu_clear},   {"confirm", confirm},         {"confirm2", confirm2},
        {"save", save},               {"error", error_buzz},        {"lose", lose},
        {"win", win},                 {"money", money},             {"thunder", thunder},
        {"intro", intro},
    };
    std::vector<Entry> list;
    for (const SfxName& sfx : SFX_NAMES) {
        auto found = effects.find(sfx.key);
        // A name with no function stops the build before anything is rendered.
        if (found == effects.end()) throw std::runtime_error("no sound made for " + std::string(sfx.key));
        // Effects are encoded at quality 0.4 and titled with their key.
        list.push_back({std::string(sfx.entry), found->second, 0.4f, std::string(sfx.key), {}});
    }
    const std::vector<Song> all = songs();
    for (std::size_t i = 0; i < MUSIC_TRACKS.size(); ++i) {
        // at throws when there are more track names than songs; the error is reported through
        // main.
        const Song song = all.at(i);
        // The lambda holds its own copy of the Song, which outlives the renderer that references
        // it.
        list.push_back({std::string(MUSIC_TRACKS[i]), [song] { return MusicRenderer(song).render(); }, 0.1f,
                        "r" + std::to_string(i + 1), {}});
    }
    return list;
}

void write_archive(const std::string& path, const std::vector<Entry>& list, const std::string& password) {
    // Any older file is removed first.
    std::remove(path.c_str());
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot create " + path);
    for (const Entry& e : list) {
        // With freep set to 0, libzip does not free the buffer; the entries must stay alive until
        // zip_close writes them.
        zip_source_t* source = zip_source_buffer(archive, e.ogg.data(), e.ogg.size(), 0);
        if (!source) throw std::runtime_error("zip source failed");
        const zip_int64_t index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // On a failed add the source still belongs to the caller and is freed here.
            zip_source_free(source);
            throw std::runtime_error("cannot add " + e.name + ": " + zip_strerror(archive));
        }
        const auto at = static_cast<zip_uint64_t>(index);
        // Ogg Vorbis does not shrink further: stored, encrypted.  The entry
        // keeps the time stamp of its source: libzip derives the password
        // check byte from it, so setting another time would spoil the check.
        if (zip_set_file_compression(archive, at, ZIP_CM_STORE, 0) != 0 ||
            zip_file_set_encryption(archive, at, ZIP_EM_TRAD_PKWARE, password.c_str()) != 0)
            throw std::runtime_error("cannot set up " + e.name + ": " + zip_strerror(archive));
    }
    if (zip_close(archive) != 0) {
        // The message is copied before zip_discard, which releases the archive along with its
        // error state.
        const std::string why = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("cannot write " + path + ": " + why);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Needs an output path and a password that is not empty; otherwise usage is printed and the
    // exit code is 2.
    if (argc != 3 || argv[2][0] == '\0') {
        std::fprintf(stderr, "usage: make_sfx OUTPUT.zip PASSWORD\n");
        return 2;
    }
    try {
        std::vector<Entry> list = entries();
        // Each sound is made and encoded on its own thread; every one has its
        // own seeds, so the result does not depend on scheduling.
        std::vector<std::exception_ptr> failures(list.size());
        std::vector<std::thread> workers;
        // One worker per hardware thread, at least one when the count is unknown.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        std::size_t next = 0;
        // The job order is a list of entry indexes, and workers share the cursor next.
        std::vector<std::size_t> order(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) order[i] = i;
        // Longest jobs (the music) first.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            // Music (quality 0.1) sorts before effects (0.4); the stable sort keeps list order
            // within each group.
            return list[a].quality < list[b].quality;
        });
        std::mutex lock;
        for (unsigned w = 0; w < cores; ++w) {
            // Workers claim the next job under the mutex; each job then writes only its own entry
            // and failure slot, so no further locking is needed.
            workers.emplace_back([&] {
                for (;;) {
                    std::size_t job;
                    {
                        std::lock_guard<std::mutex> guard(lock);
                        // A worker returns once every job is claimed.
                        if (next == order.size()) return;
                        job = order[next++];
                    }
                    try {
                        Entry& e = list[job];
                        e.ogg = encode_ogg(e.make(), e.quality, 1000 + static_cast<int>(job), e.title);
                    } catch (...) {
                        // Errors are stored instead of thrown, since an exception leaving a thread
                        // function would terminate the program.
                        failures[job] = std::current_exception();
                    }
                }
            });
        }
        for (std::thread& t : workers) t.join();
        // The first failure in list order is rethrown, reported below, and gives exit code 1.
        for (const auto& failure : failures)
            if (failure) std::rethrow_exception(failure);
        // The archive is written only after every sound has been encoded successfully.
        write_archive(argv[1], list, argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sfx: %s\n", e.what());
        return 1;
    }
    return 0;
}
