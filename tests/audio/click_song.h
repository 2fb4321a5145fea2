// A tiny generated song for the player's tests and benchmarks: tempo 100,
// speed 6 (a row is 7200 frames = 0.15 s at 48 kHz), `orders` orders of
// `rows`-row patterns, silent except for a loud short click at each given
// (order, row).
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "writers/it_writer.h"

inline std::vector<uint8_t> click_song(int orders, int rows, const std::vector<std::pair<int, int>>& clicks) {
  ItModule m;
  it_module_init(&m, "click test", 1);
  m.initial_speed = 6;
  m.initial_tempo = 100;
  m.mix_volume = 128;
  ItSample s;
  s.name = "click";
  s.filename = "CLICK.RAW";
  s.c5speed = 48000;
  for (int i = 0; i < 480; ++i) s.left.push_back((i / 24) % 2 ? -30000 : 30000);
  m.samples.push_back(s);
  m.patterns.resize(orders);
  for (int o = 0; o < orders; ++o) {
    it_pattern_init(&m.patterns[o], rows, 1);
    m.orders.push_back((uint8_t)o);
  }
  for (const auto& c : clicks) {
    ItCell* cell = it_cell(&m.patterns[c.first], 1, c.second, 0);
    cell->note = 60;
    cell->sample = 1;
    cell->volume = 64;
  }
  std::vector<uint8_t> bytes;
  it_encode(&m, &bytes, nullptr);
  return bytes;
}

// Frames per row of the click song at 48 kHz.
enum { CLICK_ROW_FRAMES = 7200 };
