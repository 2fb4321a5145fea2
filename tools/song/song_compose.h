// The composition of "data\Solwind.it": 34 orders of one 64-row pattern
// each, speed 6, tempo 100 (a row is 0.15 s), sections on the scene
// boundaries, all sounds from song_synth.
#pragma once
#include "writers/it_writer.h"

const int SONG_ORDERS = 34;
const int SONG_ROWS = 64;
const int SONG_SPEED = 6;
const int SONG_TEMPO = 100;

// Fills `module` with the whole song (samples, patterns, order list). No result.
void song_compose(ItModule* module);
