// Impulse Tracker writer: IMPM header, order list, offset tables, IMPS sample
// headers, packed patterns, then raw sample data, all little-endian.
#include "writers/it_writer.h"

#include <cstdio>
#include <cstring>

namespace {

// The fixed header is 0xC0 (192) bytes; the order list begins right after it.
const size_t IT_HEADER_SIZE = 0xC0;
const size_t IT_SAMPLE_HEADER_SIZE = 80;
const int IT_MAX_SAMPLES = 99;
const int IT_MAX_PATTERNS = 200;
const int IT_MAX_ORDERS = 255;  // plus the end marker
const int IT_MAX_ROWS = 200;
// Eight bytes are taken off the 64 KiB limit for the header that is written before each pattern's
// packed data.
const size_t IT_MAX_PACKED = 65536 - 8;

// The put_ helpers write into a buffer that must already be sized; they never grow it, and numbers
// go in little-endian, e.g. put_u16 of 0x0214 writes 0x14, 0x02.
void put_u8(std::vector<uint8_t>* out, size_t at, uint8_t v) { (*out)[at] = v; }

void put_u16(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  (*out)[at] = (uint8_t)(v & 0xFF);
  (*out)[at + 1] = (uint8_t)((v >> 8) & 0xFF);
}

void put_u32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) (*out)[at + i] = (uint8_t)((v >> (8 * i)) & 0xFF);
}

void put_text(std::vector<uint8_t>* out, size_t at, const std::string& s, size_t field) {
  // At most field - 1 bytes are copied, so in a zero-filled buffer the field always ends in a zero
  // byte; a 26-byte name field holds up to 25 characters.
  for (size_t i = 0; i + 1 < field && i < s.size(); i++) (*out)[at + i] = (uint8_t)s[i];
}

// Returns 0 so that callers can report and fail in one statement: return fail(error, ...).
int fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return 0;
}

bool cell_empty(const ItCell& c) {
  return c.note == IT_NOTE_NONE && c.sample == 0 && c.volume == IT_VOLUME_NONE &&
         c.command == IT_FX_NONE && c.param == 0;
}

bool volume_valid(uint8_t v) {
  return v <= 124 || (v >= 128 && v <= 212) || v == IT_VOLUME_NONE;
}

// Packs one pattern with the per-channel reuse state a reader keeps; the
// state starts empty at every pattern, as readers clear it there.
bool pack_pattern(const ItPattern& p, int channels, std::vector<uint8_t>* out) {
  struct Last {
    // Every field starts at -1, which no byte value equals, so the first use on a channel always
    // writes the value rather than a reuse bit.
    int mask = -1, note = -1, sample = -1, volume = -1, command = -1, param = -1;
  };
  std::vector<Last> last((size_t)channels);
  out->clear();
  for (int row = 0; row < p.rows; row++) {
    for (int ch = 0; ch < channels; ch++) {
      const ItCell& c = p.cells[(size_t)row * channels + ch];
      // A fully empty cell writes nothing, not even its channel byte; the row still ends with the
      // 0 pushed after the channel loop.
      if (cell_empty(c)) continue;
      Last& l = last[(size_t)ch];
      int mask = 0;
      if (c.note != IT_NOTE_NONE) {
        // The low four mask bits mean "value follows" and the high four mean "reuse the last one";
        // the last note is updated only when it is written out.
        if (l.note == c.note) mask |= 0x10; else { mask |= 0x01; l.note = c.note; }
      }
      if (c.sample != 0) {
        if (l.sample == c.sample) mask |= 0x20; else { mask |= 0x02; l.sample = c.sample; }
      }
      if (c.volume != IT_VOLUME_NONE) {
        if (l.volume == c.volume) mask |= 0x40; else { mask |= 0x04; l.volume = c.volume; }
      }
      // Command and parameter are kept as a pair: a cell with no command but a nonzero parameter
      // still counts, and only a match of both is reused.
      if (c.command != IT_FX_NONE || c.param != 0) {
        if (l.command == c.command && l.param == c.param) mask |= 0x80;
        else { mask |= 0x08; l.command = c.command; l.param = c.param; }
      }
      // A channel byte with 0x80 set carries a new mask; without it the reader uses the channel's
      // previous mask. E.g. note 60 with sample 1 on channel 0 gives 0x81 0x03 0x3C 0x01; the same
      // again gives 0x81 0x30; a third time gives just 0x01.
      if (mask != l.mask) {
        out->push_back((uint8_t)((ch + 1) | 0x80));
        out->push_back((uint8_t)mask);
        l.mask = mask;
      } else {
        out->push_back((uint8_t)(ch + 1));
      }
      if (mask & 0x01) out->push_back(c.note);
      if (mask & 0x02) out->push_back(c.sample);
      if (mask & 0x04) out->push_back(c.volume);
      if (mask & 0x08) { out->push_back(c.command); out->push_back(c.param); }
    }
    out->push_back(0);
  }
  // The size is checked only once, after the whole pattern has been packed.
  return out->size() <= IT_MAX_PACKED;
}

}  // namespace

void it_module_init(ItModule* module, const char* name, int channels) {
  *module = ItModule();
  module->name = name ? name : "";
  if (channels < 1) channels = 1;
  if (channels > 64) channels = 64;
  module->channels = channels;
  for (int i = 0; i < 64; i++) {
    module->channel_pan[i] = 32;
    module->channel_volume[i] = 64;
  }
}

void it_pattern_init(ItPattern* pattern, int rows, int channels) {
  pattern->rows = rows;
  // Negative counts give no cells, but `rows` is stored as given; it_encode then rejects the
  // pattern for rows below 1.
  pattern->cells.assign((size_t)(rows > 0 ? rows : 0) * (size_t)(channels > 0 ? channels : 0), ItCell());
}

ItCell* it_cell(ItPattern* pattern, int channels, int row, int channel) {
  if (row < 0 || row >= pattern->rows || channel < 0 || channel >= channels) return nullptr;
  size_t at = (size_t)row * channels + channel;
  // Checked apart from the row and channel bounds, because `cells` may not match rows x channels
  // when it was not sized by it_pattern_init.
  if (at >= pattern->cells.size()) return nullptr;
  return &pattern->cells[at];
}

int it_encode(const ItModule* m, std::vector<uint8_t>* out, std::string* error) {
  if (!m || !out) return fail(error, "null argument");
  const int channels = m->channels;
  if (channels < 1 || channels > 64) return fail(error, "channel count outside 1..64");
  // Every check below runs before `out` is touched, so a rejected module leaves the caller's
  // buffer as it was.
  if (m->orders.empty() || (int)m->orders.size() > IT_MAX_ORDERS)
    return fail(error, "order count outside 1..255");
  if (m->patterns.empty() || (int)m->patterns.size() > IT_MAX_PATTERNS)
    return fail(error, "pattern count outside 1..200");
  if ((int)m->samples.size() > IT_MAX_SAMPLES) return fail(error, "more than 99 samples");
  if (m->initial_speed < 1) return fail(error, "speed 0");
  if (m->initial_tempo < 32) return fail(error, "tempo below 32");
  if (m->global_volume > 128 || m->mix_volume < 1 || m->mix_volume > 128)
    return fail(error, "global volume above 128 or mix volume outside 1..128");
  if (m->name.size() > 25) return fail(error, "song name longer than 25 characters");
  for (uint8_t o : m->orders) {
    if (o == 255) return fail(error, "end marker inside the order list");
    // 254 is accepted without naming a pattern; every other order must index an existing pattern.
    if (o != 254 && o >= m->patterns.size()) return fail(error, "order names a missing pattern");
  }
  for (int i = 0; i < channels; i++) {
    if (m->channel_pan[i] > 64) return fail(error, "channel pan above 64");
    if (m->channel_volume[i] > 64) return fail(error, "channel volume above 64");
  }
  for (const ItSample& s : m->samples) {
    if (s.name.size() > 25 || s.filename.size() > 12) return fail(error, "sample name too long");
    if (!s.right.empty() && s.right.size() != s.left.size())
      return fail(error, "stereo sample channels differ in length");
    if (s.left.size() > 0x7FFFFFFF / 4) return fail(error, "sample too long");
    if (s.default_volume > 64 || s.global_volume > 64) return fail(error, "sample volume above 64");
    if (s.default_pan > 64) return fail(error, "sample pan above 64");
    if (s.c5speed < 256 || s.c5speed > 9999999) return fail(error, "C-5 speed outside 256..9999999");
    if (s.loop && (s.loop_begin >= s.loop_end || s.loop_end > s.left.size()))
      return fail(error, "sample loop outside the sample");
  }

  // Pack the patterns first so that every size is known before laying out.
  std::vector<std::vector<uint8_t>> packed(m->patterns.size());
  for (size_t i = 0; i < m->patterns.size(); i++) {
    const ItPattern& p = m->patterns[i];
    if (p.rows < 1 || p.rows > IT_MAX_ROWS) return fail(error, "pattern rows outside 1..200");
    if (p.cells.size() != (size_t)p.rows * channels) return fail(error, "pattern cells do not match rows x channels");
    for (const ItCell& c : p.cells) {
      if (c.note > 119 && c.note != IT_NOTE_NONE && c.note != IT_NOTE_CUT && c.note != IT_NOTE_OFF)
        return fail(error, "note outside 0..119");
      // Sample numbers start at 1 (0 means none), so a value equal to the sample count is still
      // valid.
      if (c.sample > m->samples.size()) return fail(error, "cell names a missing sample");
      if (!volume_valid(c.volume)) return fail(error, "undefined volume column value");
      if (c.command > 26) return fail(error, "effect command outside A..Z");
    }
    if (!pack_pattern(p, channels, &packed[i])) return fail(error, "packed pattern past 64 KiB");
  }

  // The order count includes the 255 end marker the writer adds. E.g. 3 orders, 2 samples and 1
  // pattern give 4 + 8 + 4 bytes of tables, so tables_end = 208; the sample headers then sit at
  // 208 and 288 and the pattern at 368.
  const size_t ord_num = m->orders.size() + 1;
  const size_t smp_num = m->samples.size();
  const size_t pat_num = m->patterns.size();
  const size_t tables_end = IT_HEADER_SIZE + ord_num + 4 * smp_num + 4 * pat_num;
  // Blocks follow the tables directly: a reader takes any gap as extension data.
  size_t at = tables_end;
  std::vector<size_t> sample_header_at(smp_num), pattern_at(pat_num), sample_data_at(smp_num);
  for (size_t i = 0; i < smp_num; i++) { sample_header_at[i] = at; at += IT_SAMPLE_HEADER_SIZE; }
  for (size_t i = 0; i < pat_num; i++) { pattern_at[i] = at; at += 8 + packed[i].size(); }
  for (size_t i = 0; i < smp_num; i++) {
    const ItSample& s = m->samples[i];
    sample_data_at[i] = at;
    // Two bytes per frame, twice that for stereo, whose left and right data are stored one after
    // the other.
    at += s.left.size() * 2 * (s.right.empty() ? 1 : 2);
    if (at > 0x7FFFFFFF) return fail(error, "file past 2 GiB");
  }

  // The whole file is zero-filled once at its final size, so every field not written below reads
  // as zero.
  out->assign(at, 0);
  std::memcpy(out->data(), "IMPM", 4);
  put_text(out, 0x04, m->name, 26);
  put_u8(out, 0x1E, 4);   // rows per beat
  put_u8(out, 0x1F, 16);  // rows per measure
  put_u16(out, 0x20, (uint32_t)ord_num);
  // The instrument count is 0, which matches the sample-mode flag below.
  put_u16(out, 0x22, 0);
  put_u16(out, 0x24, (uint32_t)smp_num);
  put_u16(out, 0x26, (uint32_t)pat_num);
  // 2.14 / 2.14 with a row highlight: readers then use plain IT playback rules.
  put_u16(out, 0x28, 0x0214);
  put_u16(out, 0x2A, 0x0214);
  put_u16(out, 0x2C, 0x0009);  // stereo mixing, linear slides, sample mode
  put_u16(out, 0x2E, 0x0004);  // the row highlight bytes are valid
  put_u8(out, 0x30, m->global_volume);
  put_u8(out, 0x31, m->mix_volume);
  put_u8(out, 0x32, m->initial_speed);
  put_u8(out, 0x33, m->initial_tempo);
  put_u8(out, 0x34, 128);
  put_u8(out, 0x35, 0);
  for (int i = 0; i < 64; i++) {
    // Unused channels get pan 32 with the high bit set, and volume 64.
    put_u8(out, 0x40 + i, i < channels ? m->channel_pan[i] : (uint8_t)(32 | 128));
    put_u8(out, 0x80 + i, i < channels ? m->channel_volume[i] : (uint8_t)64);
  }
  size_t t = IT_HEADER_SIZE;
  for (uint8_t o : m->orders) put_u8(out, t++, o);
  put_u8(out, t++, 255);
  // The offset tables follow the order list in the file's order: all sample header offsets first,
  // then all pattern offsets.
  for (size_t i = 0; i < smp_num; i++, t += 4) put_u32(out, t, (uint32_t)sample_header_at[i]);
  for (size_t i = 0; i < pat_num; i++, t += 4) put_u32(out, t, (uint32_t)pattern_at[i]);

  for (size_t i = 0; i < smp_num; i++) {
    const ItSample& s = m->samples[i];
    const size_t h = sample_header_at[i];
    const bool stereo = !s.right.empty();
    std::memcpy(out->data() + h, "IMPS", 4);
    put_text(out, h + 0x04, s.filename, 13);
    put_u8(out, h + 0x11, s.global_volume);
    uint8_t flags = 0x02;  // 16-bit
    // The 0x01 flag is set only when the sample has data, so an empty sample is written without
    // it.
    if (!s.left.empty()) flags |= 0x01;
    if (stereo) flags |= 0x04;
    if (s.loop) flags |= 0x10;
    if (s.loop && s.pingpong) flags |= 0x40;
    put_u8(out, h + 0x12, flags);
    put_u8(out, h + 0x13, s.default_volume);
    put_text(out, h + 0x14, s.name, 26);
    put_u8(out, h + 0x2E, 0x01);  // signed PCM
    // An explicit pan is stored with the high bit set; -1 gives 0x20, a pan of 32 without that
    // bit.
    put_u8(out, h + 0x2F, s.default_pan >= 0 ? (uint8_t)(0x80 | s.default_pan) : (uint8_t)0x20);
    // The length and loop points are counted in frames, not bytes; the loop points are 0 when the
    // sample does not loop.
    put_u32(out, h + 0x30, (uint32_t)s.left.size());
    put_u32(out, h + 0x34, s.loop ? s.loop_begin : 0);
    put_u32(out, h + 0x38, s.loop ? s.loop_end : 0);
    put_u32(out, h + 0x3C, s.c5speed);
    put_u32(out, h + 0x48, (uint32_t)sample_data_at[i]);
    // Stereo data is not interleaved: every left frame, then every right frame.
    size_t d = sample_data_at[i];
    for (int16_t v : s.left) { put_u16(out, d, (uint16_t)v); d += 2; }
    for (int16_t v : s.right) { put_u16(out, d, (uint16_t)v); d += 2; }
  }
  for (size_t i = 0; i < pat_num; i++) {
    const size_t p = pattern_at[i];
    // Each block starts with the packed length and the row count; the next four bytes stay zero
    // and the packed data starts at offset 8.
    put_u16(out, p, (uint32_t)packed[i].size());
    put_u16(out, p + 2, (uint32_t)m->patterns[i].rows);
    if (!packed[i].empty()) std::memcpy(out->data() + p + 8, packed[i].data(), packed[i].size());
  }
  return 1;
}

int it_write(const char* path, const ItModule* module, std::string* error) {
  std::vector<uint8_t> bytes;
  // The module is encoded before the file is opened, so a rejected module never creates a file.
  if (!it_encode(module, &bytes, error)) return 0;
  FILE* f = std::fopen(path, "wb");
  if (!f) return fail(error, std::string("cannot create ") + path);
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose is checked as well as fwrite, since buffered data can still fail to be written when the
  // file is closed.
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) return fail(error, std::string("cannot write ") + path);
  return 1;
}
