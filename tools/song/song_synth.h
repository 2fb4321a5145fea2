// Sound synthesis for the song: every sample of "data\Solwind.it" is made
// here from oscillators, noise and filters. Deterministic: noise comes from a
// fixed-seed generator, so the same bytes come out on every build.
#pragma once
#include "writers/it_writer.h"

// Frames per second of every generated sample.
const int SYNTH_RATE = 48000;

// Frequency in Hz of a note number: 60 = C-5 = 261.63 Hz (middle C), so
// 57 = A-4 = 220 Hz and 69 = A-5 = 440 Hz.
double synth_note_hz(int note);

// The drum and effect samples. C-5 plays them at SYNTH_RATE, unchanged.
ItSample synth_kick();
ItSample synth_snare();
ItSample synth_closed_hat();
ItSample synth_open_hat();
ItSample synth_crash();        // stereo
ItSample synth_riser();        // rising filtered noise, about 9.4 s
ItSample synth_noise_sweep();  // filtered noise up and down, 2.4 s, stereo

// The pitched samples, tuned so that note n sounds at synth_note_hz(n).
ItSample synth_bass();   // low-passed saw, looped
ItSample synth_pad();    // six detuned saws, low-passed, looped, stereo
ItSample synth_lead();   // 25% pulse, looped
ItSample synth_pluck();  // two-operator FM, 400 ms decay
ItSample synth_bell();   // two-operator FM with an inharmonic ratio, longer decay
ItSample synth_choir();  // sines at 1, 2, 3, 5 x the fundamental, slow beating, looped, stereo
ItSample synth_drone();  // dark detuned low tone, looped, stereo
// The pad's chord of `notes` (count 1..6) rendered into one decaying sample,
// stereo; plays the chord as written on C-5.
ItSample synth_stab(const int* notes, int count, const char* name);
