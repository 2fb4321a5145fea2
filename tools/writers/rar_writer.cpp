/*
 * Packs byte streams into archive entries using LZ tokens or predicted-delta bytes for 1 to 4
 * interleaved channels, coded with canonical Huffman tables, then frames them with headers.
 * pack_entries runs one Enc per entry, or one for a solid stream. Enc cuts the input into 64 KiB
 * segments and for each one parses tokens, prices them under fresh or current tables, may try the
 * delta mode, and emits whichever is cheapest. Because Enc keeps distance history, predictor and
 * table state across segments, segments must be encoded in stream order. rar_write_archive stores,
 * encrypts and frames the bodies, and rar_list_entries walks the headers back.
 */
#include "writers/rar_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <queue>

#include "archive/crc.h"
#include "archive/crypt.h"
#include "archive/unpack.h"

namespace {

const uint32_t kMaxDist = 0xFFFFF;  // stay inside the 1 MiB window
const int kSegment = 1 << 16;       // bytes per block decision (LZ or multimedia, tables)
const int kHashBits = 17;

// Collects bits most significant first: put shifts the n low bits of v into acc and moves out each
// full byte, so at most 7 bits stay pending; e.g. put(5,3) then put(1,5) emits 0xA1.
struct BitWriter {
  std::vector<uint8_t> bytes;
  uint64_t acc = 0;
  int nacc = 0;
  void put(uint32_t v, int n) {
    if (n <= 0) return;
    acc = (acc << n) | (v & ((1u << n) - 1));
    nacc += n;
    while (nacc >= 8) {
      nacc -= 8;
      bytes.push_back((uint8_t)(acc >> nacc));
    }
  }
  void flush() {
    // The last partial byte is padded with zero bits on its low side.
    if (nacc) bytes.push_back((uint8_t)(acc << (8 - nacc)));
    nacc = 0;
    acc = 0;
  }
  // Exact count including pending bits, so subtracting two readings gives the size of what was
  // written between them.
  uint64_t bits() const { return (uint64_t)bytes.size() * 8 + nacc; }
};

// Huffman code lengths of at most maxlen bits; a single used symbol gets one
// bit. Too deep trees are retried with flattened frequencies.
void huff_lengths(const uint32_t* freq, int n, uint8_t* len, int maxlen) {
  std::vector<uint64_t> f(freq, freq + n);
  for (;;) {
    memset(len, 0, n);
    std::vector<int> syms;
    for (int i = 0; i < n; ++i)
      if (f[i]) syms.push_back(i);
    if (syms.empty()) return;
    if (syms.size() == 1) {
      len[syms[0]] = 1;
      return;
    }
    int m = (int)syms.size();
    // Leaves 0..m-1 are the used symbols; merged nodes are appended from m upward, and parent
    // links point from child to merged node.
    std::vector<uint64_t> w(2 * m);
    std::vector<int> parent(2 * m, -1);
    typedef std::pair<uint64_t, int> Node;
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> pq;
    for (int k = 0; k < m; ++k) {
      w[k] = f[syms[k]];
      pq.push(Node(w[k], k));
    }
    int next = m;
    while (pq.size() > 1) {
      Node a = pq.top();
      pq.pop();
      Node b = pq.top();
      pq.pop();
      w[next] = a.first + b.first;
      parent[a.second] = parent[b.second] = next;
      pq.push(Node(w[next], next));
      ++next;
    }
    std::vector<int> depth(next, 0);
    int deepest = 0;
    // A merged node always has a higher index than its children and the root next-1 keeps depth 0,
    // so walking down from next-2 sees each parent before its child.
    for (int k = next - 2; k >= 0; --k) {
      depth[k] = depth[parent[k]] + 1;
      if (k < m) deepest = std::max(deepest, depth[k]);
    }
    if (deepest <= maxlen) {
      for (int k = 0; k < m; ++k) len[syms[k]] = (uint8_t)depth[k];
      return;
    }
    // Halving while keeping each weight nonzero evens the weights out (10 becomes 5, 1 stays 1),
    // which makes the next tree shallower; the loop repeats until the depth fits.
    for (int i = 0; i < n; ++i)
      if (f[i]) f[i] = (f[i] >> 1) | 1;
  }
}

// Canonical codes in the order the decoder's tables assume: shorter codes
// first, equal lengths by symbol index.
void make_codes(const uint8_t* len, int n, uint16_t* code) {
  uint32_t count[16] = {0};
  for (int i = 0; i < n; ++i) count[len[i]]++;
  count[0] = 0;
  uint32_t next[16] = {0};
  uint32_t c = 0;
  for (int l = 1; l < 16; ++l) {
    // The first code of length l is the first code of length l-1 plus the count of that length,
    // shifted left; e.g. lengths {1,2,2} give codes 0, 10 and 11. count[0] was zeroed so unused
    // symbols do not shift codes.
    c = (c + count[l - 1]) << 1;
    next[l] = c;
  }
  for (int i = 0; i < n; ++i) code[i] = len[i] ? (uint16_t)next[len[i]]++ : 0;
}

struct LenSym {
  uint8_t sym, extra;
};

// Turns code lengths into the 19-symbol length alphabet. 0-15 send a length relative to base,
// modulo 16. 16 repeats the previous length 3 to 6 times. 17 and 18 send runs of zero lengths of 3
// to 10 and 11 to 138.
void length_sequence(const uint8_t* L, int n, const uint8_t* base, std::vector<LenSym>& seq) {
  seq.clear();
  int i = 0;
  while (i < n) {
    if (L[i] == 0) {
      int r = 0;
      while (i + r < n && L[i + r] == 0 && r < 138) ++r;
      if (r >= 3) {
        if (r <= 10) seq.push_back({17, (uint8_t)(r - 3)});
        else seq.push_back({18, (uint8_t)(r - 11)});
        i += r;
        continue;
      }
    }
    // Runs shorter than three, of zeros or of repeats, fall through to plain symbols.
    if (i > 0 && L[i] == L[i - 1]) {
      int r = 0;
      while (i + r < n && L[i + r] == L[i - 1] && r < 6) ++r;
      if (r >= 3) {
        seq.push_back({16, (uint8_t)(r - 3)});
        i += r;
        continue;
      }
    }
    // With base 5, a length 3 is sent as 14, i.e. (3-5) mod 16; with the zero base the symbol is
    // the length itself.
    seq.push_back({(uint8_t)((L[i] - base[i]) & 15), 0});
    ++i;
  }
}

// Extra bits for symbols 16, 17 and 18, matching their ranges of 4, 8 and 128 run lengths.
const int kLenSymExtra[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

// Writes one table set (absolute or relative to prev, whichever is
// smaller) and updates prev as the decoder does. Returns the bits written.
uint64_t write_table_set(BitWriter& bw, const uint8_t* L, int n, uint8_t* prev, bool audio, int channels) {
  static const uint8_t zeros[UNP_MAX_LENGTHS] = {0};
  std::vector<LenSym> seq[2];
  uint8_t cl[2][19];
  uint64_t cost[2];
  for (int rel = 0; rel < 2; ++rel) {
    length_sequence(L, n, rel ? prev : zeros, seq[rel]);
    uint32_t freq[19] = {0};
    for (const LenSym& s : seq[rel]) freq[s.sym]++;
    huff_lengths(freq, 19, cl[rel], 15);
    // Fixed part of the set: two flag bits, two channel bits when audio, and 19 four-bit code
    // lengths (76 bits).
    cost[rel] = 2 + (audio ? 2 : 0) + 76;
    for (const LenSym& s : seq[rel]) cost[rel] += cl[rel][s.sym] + kLenSymExtra[s.sym];
  }
  int rel = cost[1] < cost[0] ? 1 : 0;
  uint16_t codes[19];
  make_codes(cl[rel], 19, codes);
  uint64_t start = bw.bits();
  bw.put(audio ? 1 : 0, 1);
  bw.put(rel, 1);
  if (audio) bw.put(channels - 1, 2);
  for (int i = 0; i < 19; ++i) bw.put(cl[rel][i], 4);
  for (const LenSym& s : seq[rel]) {
    bw.put(codes[s.sym], cl[rel][s.sym]);
    bw.put(s.extra, kLenSymExtra[s.sym]);
  }
  // An absolute set clears prev first; a relative one overwrites only the first n entries, so any
  // longer tail of an older set remains as base for later sets.
  if (!rel) memset(prev, 0, UNP_MAX_LENGTHS);
  memcpy(prev, L, n);
  return bw.bits() - start;
}

// Prices a table set without touching the caller's prev by writing a copy into a throwaway writer.
uint64_t table_set_bits(const uint8_t* L, int n, const uint8_t* prev, bool audio, int channels) {
  BitWriter scratch;
  uint8_t p[UNP_MAX_LENGTHS];
  memcpy(p, prev, sizeof p);
  return write_table_set(scratch, L, n, p, audio, channels);
}

// One LZ token: the main symbol with its extra bits, then (for matches) a
// second symbol (index into the 374 LZ lengths) with its extra bits.
struct Tok {
  uint16_t sym;
  // -1 when there is no second symbol; otherwise b2 extra bits of v2 follow it, just as b1 bits of
  // v1 follow sym.
  int16_t sym2;
  uint8_t b1, b2;
  uint32_t v1, v2;
};

uint8_t g_len_code[256];
uint8_t g_tables_ready;

// Fills g_len_code, which maps a length offset 0-255 to the last of the 28 length codes whose
// unp_length_base entry does not exceed it. It runs once, guarded by g_tables_ready.
void init_tables() {
  if (g_tables_ready) return;
  for (int v = 0; v < 256; ++v) {
    int c = 0;
    while (c < 27 && unp_length_base[c + 1] <= v) ++c;
    g_len_code[v] = (uint8_t)c;
  }
  g_tables_ready = 1;
}

// Binary search for the largest of codes 0-47 whose base does not exceed d0; mid rounds up so that
// lo = mid always makes progress.
int dist_code(uint32_t d0) {  // d0 = distance - 1
  int lo = 0, hi = 47;
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (unp_dist_base[mid] <= d0) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

struct Level {
  int chain, nice;
  bool lazy;
};
// Per level: chain steps tried, match length that ends the search, and whether lazy matching is
// used; init clamps level 0 to entry 1.
const Level kLevels[6] = {{0, 0, false},     {4, 16, false},     {16, 32, true},
                          {96, 128, true}, {256, 258, true}, {1024, 258, true}};

struct Candidate {
  int kind;  // 0 literal, 1 new match, 2 rep (k), 3 repeat last, 4 short
  uint32_t len, dist;
  int k;
  int saving;  // estimated bits saved against literals
};

// Encoder of one compressed stream (one entry, or all entries of a solid
// archive); mirrors the decoder's state step by step.
struct Enc {
  const uint8_t* data = nullptr;
  size_t size = 0;
  Level lv;
  bool multimedia = true;
  // head holds the latest position per 3-byte hash, prev the earlier position with the same hash
  // indexed modulo the window, and head2 the latest position of each 2-byte pair.
  std::vector<int32_t> head, prev, head2;
  // Positions below hashed are already in the chains; only insert_to advances it.
  size_t hashed = 0;
  // decoder mirror
  uint32_t hist[4] = {0, 0, 0, 0};
  // hist is a ring of the last four distances with hist_pos counting pushes; last_len and
  // last_dist are the match that symbol 256 repeats.
  uint32_t hist_pos = 0, last_len = 0, last_dist = 0;
  uint8_t prev_lengths[UNP_MAX_LENGTHS];
  bool have_tables = false;
  bool audio_mode = false;
  int channel_count = 1, channel = 0;
  // Predictor state per channel; channel is the one the next byte belongs to, and channel_delta is
  // carried between bytes.
  AudioChannel audio[4];
  int32_t channel_delta = 0;
  // Code lengths and codes in force, used to emit symbols and to price keeping the current tables.
  uint8_t cur_len[UNP_MAX_LENGTHS];
  uint16_t cur_code[UNP_MAX_LENGTHS];
  // Estimated bits per LZ symbol (1/16 bit units) from the last LZ table,
  // and the average literal; matches are chosen by the bits they save.
  int sym_cost[UNP_LZ_LENGTHS];
  int lit_cost = 8 * 16;

  // Starting guesses before any table exists, in 1/16-bit units: 8 bits per symbol, 7 for symbols
  // 256-269, and 5 for the distance and rep-length alphabets.
  void init_costs() {
    for (int i = 0; i < UNP_LZ_LENGTHS; ++i) sym_cost[i] = 8 * 16;
    for (int i = 256; i < 270; ++i) sym_cost[i] = 7 * 16;
    for (int i = UNP_MAIN_SYMBOLS; i < UNP_LZ_LENGTHS; ++i) sym_cost[i] = 5 * 16;
    lit_cost = 8 * 16;
  }
  void update_costs(const uint8_t* len, const uint32_t* freq) {
    uint64_t bits = 0, count = 0;
    for (int i = 0; i < 256; ++i) {
      bits += (uint64_t)freq[i] * len[i];
      count += freq[i];
    }
    // lit_cost is the frequency-weighted mean literal length; e.g. three literals at 6 bits and
    // one at 10 give 7 bits, stored as 112. Symbols without a code are priced at 15 bits.
    if (count) lit_cost = (int)(bits * 16 / count);
    for (int i = 0; i < UNP_LZ_LENGTHS; ++i) sym_cost[i] = (len[i] ? len[i] : 15) * 16;
  }

  void init(const uint8_t* d, size_t n, int level, bool mm) {
    init_tables();
    data = d;
    size = n;
    // Levels are clamped to 1..5.
    lv = kLevels[level < 1 ? 1 : level > 5 ? 5 : level];
    multimedia = mm;
    head.assign(1 << kHashBits, -1);
    prev.assign(UNP_WINDOW_SIZE, -1);
    head2.assign(1 << 16, -1);
    memset(prev_lengths, 0, sizeof prev_lengths);
    memset(audio, 0, sizeof audio);
    memset(cur_len, 0, sizeof cur_len);
    memset(cur_code, 0, sizeof cur_code);
    init_costs();
  }

  uint32_t hash3(size_t p) const {
    uint32_t v = (uint32_t)data[p] | (uint32_t)data[p + 1] << 8 | (uint32_t)data[p + 2] << 16;
    // Multiplicative hash keeping only the top kHashBits bits of the product.
    return (v * 2654435761u) >> (32 - kHashBits);
  }
  void insert_to(size_t end) {
    for (; hashed < end; ++hashed) {
      size_t p = hashed;
      // A pair needs p+1 and a triple needs p+2 inside the data, so the last two positions enter
      // head2 only, or nothing.
      if (p + 1 < size) head2[(uint32_t)data[p] << 8 | data[p + 1]] = (int32_t)p;
      if (p + 2 < size) {
        uint32_t h = hash3(p);
        prev[p & UNP_WINDOW_MASK] = head[h];
        head[h] = (int32_t)p;
      }
    }
  }
  uint32_t match_len(size_t a, size_t b, uint32_t limit) const {
    uint32_t l = 0;
    while (l < limit && data[a + l] == data[b + l]) ++l;
    return l;
  }

  int new_cost(uint32_t len, uint32_t dist) const {
    // Longer distances raise the minimum length: one more from 0x2000 and another from 0x40000.
    // E.g. length 10 at distance 0x3000 is coded as offset 6.
    int add = (dist >= 0x2000) + (dist >= 0x40000);
    int lc = g_len_code[len - 3 - add];
    int dc = dist_code(dist - 1);
    return sym_cost[270 + lc] + unp_length_bits[lc] * 16 + sym_cost[UNP_MAIN_SYMBOLS + dc] + unp_dist_bits[dc] * 16;
  }

  // Best token at p, not looking beyond end. The hash chains must hold every
  // position before p.
  Candidate best_at(size_t p, size_t end) const {
    Candidate c = {0, 1, 0, 0, 0};
    size_t avail = end - p;
    // With fewer than two bytes left, only a literal is possible.
    if (avail < 2) return c;
    // repeat last match
    if (last_len >= 2 && last_len <= avail && last_dist <= p && last_dist > 0 &&
        match_len(p - last_dist, p, last_len) == last_len) {
      // Symbol 256 alone repeats the last match, so its single symbol is weighed against the
      // literals it replaces.
      int s = (int)last_len * lit_cost - sym_cost[256];
      if (s > c.saving) c = {3, last_len, last_dist, 0, s};
    }
    // recent distances
    for (int k = 1; k <= 4; ++k) {
      uint32_t d = hist[(hist_pos - k) & 3];
      // Skips empty slots, distances reaching before the data and distances beyond the window.
      if (d == 0 || d > p || d > kMaxDist) continue;
      // Rep matches take one more step from 0x101; e.g. distance 0x300 needs at least length 3 and
      // codes l-3.
      int add = (d >= 0x101) + (d >= 0x2000) + (d >= 0x40000);
      uint32_t limit = (uint32_t)std::min<size_t>(avail, 257 + add);
      uint32_t l = match_len(p - d, p, limit);
      if (l < (uint32_t)(2 + add)) continue;
      int lc = g_len_code[l - 2 - add];
      int s = (int)l * lit_cost -
              (sym_cost[256 + k] + sym_cost[UNP_MAIN_SYMBOLS + UNP_DIST_SYMBOLS + lc] + unp_length_bits[lc] * 16);
      if (s > c.saving) c = {2, l, d, k, s};
    }
    // new match through the hash chain
    if (avail >= 3) {
      uint32_t limit = (uint32_t)std::min<size_t>(avail, 258);
      uint32_t best = 0, bestd = 0;
      int32_t cand = head[hash3(p)];
      int chain = lv.chain;
      while (cand >= 0 && chain-- > 0) {
        size_t d = p - (size_t)cand;
        if (d > kMaxDist || d == 0) break;
        // Checking the byte at the current best length first skips candidates that cannot beat it.
        if (data[cand + best] == data[p + best]) {
          uint32_t l = match_len((size_t)cand, p, limit);
          if (l > best) {
            best = l;
            bestd = (uint32_t)d;
            if (l >= (uint32_t)lv.nice || l >= limit) break;
          }
        }
        int32_t nx = prev[(size_t)cand & UNP_WINDOW_MASK];
        // Chain links only point backwards; a link at or after cand comes from a slot reused
        // modulo the window, so the walk stops there.
        if (nx >= cand) break;
        cand = nx;
      }
      if (best >= 3) {
        int add = (bestd >= 0x2000) + (bestd >= 0x40000);
        // Caps the length at the longest codable one, 255 past the minimum for this distance.
        if (best > (uint32_t)(255 + 3 + add)) best = 255 + 3 + add;
        if (best >= (uint32_t)(3 + add)) {
          int s = (int)best * lit_cost - new_cost(best, bestd);
          if (s > c.saving) c = {1, best, bestd, 0, s};
        }
      }
    }
    // length 2 at a short distance
    if (c.kind == 0) {
      // A length-2 match is tried only when nothing else saved bits, using the latest earlier
      // occurrence of the same byte pair within 256 bytes.
      int32_t q = head2[(uint32_t)data[p] << 8 | data[p + 1]];
      if (q >= 0 && p - (size_t)q <= 256) {
        uint32_t d = (uint32_t)(p - (size_t)q);
        // Picks the first of the 8 short codes whose next base reaches d; the same search is
        // repeated in make_tok.
        int sc = 0;
        while (sc < 7 && unp_short_base[sc + 1] < d) ++sc;
        int s = 2 * lit_cost - (sym_cost[261 + sc] + unp_short_bits[sc] * 16);
        if (s > 0) c = {4, 2, d, 0, s};
      }
    }
    return c;
  }

  // Every match pushes its distance into the ring, but a repeat of the last match leaves last_len
  // and last_dist unchanged.
  void push_match(uint32_t len, uint32_t dist, bool is_new) {
    if (is_new) {
      last_len = len;
      last_dist = dist;
    }
    hist[hist_pos & 3] = dist;
    hist_pos++;
  }

  // Turns a candidate into symbols and extra bits and advances the distance history, so calling it
  // changes what later best_at calls see.
  Tok make_tok(const Candidate& c) {
    Tok t = {0, -1, 0, 0, 0, 0};
    switch (c.kind) {
      case 1: {
        int add = (c.dist >= 0x2000) + (c.dist >= 0x40000);
        int lc = g_len_code[c.len - 3 - add];
        int dc = dist_code(c.dist - 1);
        t.sym = (uint16_t)(270 + lc);
        t.b1 = unp_length_bits[lc];
        t.v1 = c.len - 3 - add - unp_length_base[lc];
        t.sym2 = (int16_t)(UNP_MAIN_SYMBOLS + dc);
        t.b2 = unp_dist_bits[dc];
        t.v2 = c.dist - 1 - unp_dist_base[dc];
        push_match(c.len, c.dist, true);
        break;
      }
      case 2: {
        int add = (c.dist >= 0x101) + (c.dist >= 0x2000) + (c.dist >= 0x40000);
        int lc = g_len_code[c.len - 2 - add];
        // A rep token has no bits after its main symbol; its length goes entirely through the
        // second symbol.
        t.sym = (uint16_t)(256 + c.k);
        t.sym2 = (int16_t)(UNP_MAIN_SYMBOLS + UNP_DIST_SYMBOLS + lc);
        t.b2 = unp_length_bits[lc];
        t.v2 = c.len - 2 - add - unp_length_base[lc];
        push_match(c.len, c.dist, true);
        break;
      }
      case 3:
        t.sym = 256;
        push_match(last_len, last_dist, false);
        break;
      case 4: {
        int sc = 0;
        while (sc < 7 && unp_short_base[sc + 1] < c.dist) ++sc;
        t.sym = (uint16_t)(261 + sc);
        t.b1 = unp_short_bits[sc];
        t.v1 = c.dist - 1 - unp_short_base[sc];
        push_match(2, c.dist, true);
        break;
      }
      default:
        break;
    }
    return t;
  }

  // LZ tokens for [p, end); the hash chains advance with p.
  void parse(size_t p, size_t end, std::vector<Tok>& toks) {
    toks.clear();
    bool have_next = false;
    Candidate next;
    while (p < end) {
      Candidate c;
      if (have_next) c = next;
      else {
        insert_to(p);
        c = best_at(p, end);
      }
      have_next = false;
      // Lazy step: for a short new match, look one byte ahead. If that match saves more than one
      // literal's worth extra, send a literal now; the look-ahead candidate is reused next round
      // because a literal leaves the history unchanged.
      if (lv.lazy && c.kind == 1 && c.len < (uint32_t)lv.nice && p + 1 < end) {
        insert_to(p + 1);
        next = best_at(p + 1, end);
        have_next = true;
        if (next.saving > c.saving + lit_cost) c.kind = 0;
      }
      if (c.kind == 0) {
        Tok t = {data[p], -1, 0, 0, 0, 0};
        toks.push_back(t);
        ++p;
        continue;
      }
      toks.push_back(make_tok(c));
      p += c.len;
      have_next = false;
    }
    // Brings the chains up to end so that the next segment's search sees every earlier position.
    insert_to(end);
  }

  static void lz_freq(const std::vector<Tok>& toks, uint32_t* freq) {
    memset(freq, 0, sizeof(uint32_t) * UNP_LZ_LENGTHS);
    for (const Tok& t : toks) {
      freq[t.sym]++;
      if (t.sym2 >= 0) freq[t.sym2]++;
    }
    freq[269]++;  // a table change must stay codable
  }
  static uint64_t lz_cost(const std::vector<Tok>& toks, const uint8_t* len) {
    uint64_t bits = 0;
    for (const Tok& t : toks) {
      // A symbol without a code cannot be sent with these lengths; the infinite price makes reuse
      // lose.
      if (!len[t.sym]) return UINT64_MAX;
      bits += len[t.sym] + t.b1 + t.b2;
      if (t.sym2 >= 0) {
        if (!len[t.sym2]) return UINT64_MAX;
        bits += len[t.sym2];
      }
    }
    return bits;
  }
  static void lz_lengths(const uint32_t* freq, uint8_t* len) {
    memset(len, 0, UNP_LZ_LENGTHS);
    // The main, distance and rep-length alphabets get separate trees, laid out one after another
    // in len.
    huff_lengths(freq, UNP_MAIN_SYMBOLS, len, 15);
    huff_lengths(freq + UNP_MAIN_SYMBOLS, UNP_DIST_SYMBOLS, len + UNP_MAIN_SYMBOLS, 15);
    huff_lengths(freq + UNP_MAIN_SYMBOLS + UNP_DIST_SYMBOLS, UNP_REP_LEN_SYMBOLS,
                 len + UNP_MAIN_SYMBOLS + UNP_DIST_SYMBOLS, 15);
  }

  // Deltas of [p, end) for `chans` channels from the current predictor
  // state (not changed); per-channel frequencies into freq[c * 257 + s].
  void audio_freq(size_t p, size_t end, int chans, uint32_t* freq) const {
    AudioChannel a[4];
    memcpy(a, audio, sizeof a);
    int32_t cd = channel_delta;
    // channel can exceed chans when the tables in force had more channels; counting then starts at
    // 0, as set_tables will reset it.
    int ch = channel >= chans ? 0 : channel;
    memset(freq, 0, sizeof(uint32_t) * UNP_MAX_LENGTHS);
    for (; p < end; ++p) {
      uint32_t pr = audio_prediction(&a[ch], cd);
      uint32_t delta = (pr - data[p]) & 0xFF;
      audio_predict(&a[ch], &cd, delta);
      freq[ch * 257 + delta]++;
      if (++ch >= chans) ch = 0;
    }
    // One count for each channel's symbol 256 keeps the table change codable.
    for (int c = 0; c < chans; ++c) freq[c * 257 + 256]++;
  }
  static void audio_lengths(const uint32_t* freq, int chans, uint8_t* len) {
    memset(len, 0, UNP_MAX_LENGTHS);
    for (int c = 0; c < chans; ++c) huff_lengths(freq + c * 257, 257, len + c * 257, 15);
  }
  static uint64_t freq_cost(const uint32_t* freq, const uint8_t* len, int n) {
    uint64_t bits = 0;
    for (int i = 0; i < n; ++i)
      if (freq[i]) {
        if (!len[i]) return UINT64_MAX;
        bits += (uint64_t)freq[i] * len[i];
      }
    return bits;
  }

  void emit_change(BitWriter& bw) {
    if (!have_tables) return;
    // Sends the table-change symbol under the tables in force: 269 for LZ, the current channel's
    // 256 for audio. Before the first set nothing is sent.
    int idx = audio_mode ? channel * 257 + 256 : 269;
    bw.put(cur_code[idx], cur_len[idx]);
  }
  // At the end of a solid entry our reader decodes one more symbol when
  // enough bytes remain (encryption padding) and reads a table set if it is
  // the table change; a symbol that is not keeps the tables as they are.
  void emit_harmless(BitWriter& bw) {
    int base = audio_mode ? channel * 257 : 0;
    const int n = 256;  // literals or deltas, never the table change
    for (int i = 0; i < n; ++i)
      if (cur_len[base + i]) {
        bw.put(cur_code[base + i], cur_len[base + i]);
        return;
      }
    // No literal in the table: the padding's zero bits then decode to the
    // first symbol of the shortest length; nothing better can be done.
  }
  void set_tables(BitWriter& bw, const uint8_t* len, bool audio_block, int chans) {
    emit_change(bw);
    int n = audio_block ? 257 * chans : UNP_LZ_LENGTHS;
    write_table_set(bw, len, n, prev_lengths, audio_block, chans);
    audio_mode = audio_block;
    if (audio_block) {
      channel_count = chans;
      // Switching to fewer channels restarts at channel 0, matching audio_freq's pricing.
      if (channel >= chans) channel = 0;
      for (int c = 0; c < chans; ++c) make_codes(len + c * 257, 257, cur_code + c * 257);
    } else {
      make_codes(len, UNP_MAIN_SYMBOLS, cur_code);
      make_codes(len + UNP_MAIN_SYMBOLS, UNP_DIST_SYMBOLS, cur_code + UNP_MAIN_SYMBOLS);
      make_codes(len + UNP_MAIN_SYMBOLS + UNP_DIST_SYMBOLS, UNP_REP_LEN_SYMBOLS,
                 cur_code + UNP_MAIN_SYMBOLS + UNP_DIST_SYMBOLS);
    }
    // Clearing first makes symbols beyond n from an older, larger set read as unused.
    memset(cur_len, 0, sizeof cur_len);
    memcpy(cur_len, len, n);
    have_tables = true;
  }

  // Encodes the bytes [p, end) as one block decision. Table changes go to
  // `table_bw` (the previous entry's data at an entry start in a solid
  // stream), symbols to `bw`. force_tables: write a table set even when the
  // current one would do.
  void encode_segment(size_t p, size_t end, BitWriter& table_bw, BitWriter& bw, bool force_tables) {
    // LZ candidate (history kept to restore if multimedia wins)
    uint32_t save_hist[4];
    memcpy(save_hist, hist, sizeof hist);
    uint32_t save_pos = hist_pos, save_ll = last_len, save_ld = last_dist;
    std::vector<Tok> toks;
    parse(p, end, toks);
    uint32_t lfreq[UNP_LZ_LENGTHS];
    lz_freq(toks, lfreq);
    uint8_t llen[UNP_MAX_LENGTHS] = {0};
    lz_lengths(lfreq, llen);
    // Two LZ prices: fresh tables including their table set, or, when the current tables are LZ
    // tables and may be kept, the tokens under those.
    uint64_t lz_new = lz_cost(toks, llen) + table_set_bits(llen, UNP_LZ_LENGTHS, prev_lengths, false, 1);
    uint64_t lz_old = (!force_tables && have_tables && !audio_mode) ? lz_cost(toks, cur_len) : UINT64_MAX;
    uint64_t lz_best = std::min(lz_new, lz_old);

    int best_chans = 0;
    uint64_t audio_best = UINT64_MAX;
    uint8_t alen[UNP_MAX_LENGTHS] = {0};
    bool audio_reuse = false;
    // Audio is tried only on segments of at least 1024 bytes where LZ needs over 3 bits per byte;
    // e.g. a 65536-byte segment must cost more than 196608 bits.
    if (multimedia && end - p >= 1024 && lz_best > (uint64_t)(end - p) * 3) {
      for (int chans = 1; chans <= 4; ++chans) {
        uint32_t afreq[UNP_MAX_LENGTHS];
        audio_freq(p, end, chans, afreq);
        uint8_t len[UNP_MAX_LENGTHS];
        audio_lengths(afreq, chans, len);
        uint64_t cost = freq_cost(afreq, len, 257 * chans) + table_set_bits(len, 257 * chans, prev_lengths, true, chans);
        bool reuse = false;
        if (!force_tables && have_tables && audio_mode && channel_count == chans) {
          uint64_t old = freq_cost(afreq, cur_len, 257 * chans);
          // On a tie, keeping the current tables wins since it writes nothing extra.
          if (old <= cost) {
            cost = old;
            reuse = true;
          }
        }
        if (cost < audio_best) {
          audio_best = cost;
          best_chans = chans;
          audio_reuse = reuse;
          memcpy(alen, len, sizeof alen);
        }
      }
    }

    if (best_chans && audio_best < lz_best) {
      // parse advanced the distance history, so it is rolled back because no LZ token is sent; the
      // hash chains keep the segment, whose bytes stay valid match sources.
      memcpy(hist, save_hist, sizeof hist);
      hist_pos = save_pos;
      last_len = save_ll;
      last_dist = save_ld;
      if (!audio_reuse) set_tables(table_bw, alen, true, best_chans);
      for (; p < end; ++p) {
        uint32_t pr = audio_prediction(&audio[channel], channel_delta);
        uint32_t delta = (pr - data[p]) & 0xFF;
        audio_predict(&audio[channel], &channel_delta, delta);
        int idx = channel * 257 + (int)delta;
        bw.put(cur_code[idx], cur_len[idx]);
        if (++channel >= channel_count) channel = 0;
      }
      return;
    }
    // On a tie the current tables are kept; the symbol prices then follow the tables in force for
    // the next segment's parse.
    if (lz_new < lz_old) set_tables(table_bw, llen, false, 1);
    update_costs(cur_len, lfreq);
    for (const Tok& t : toks) {
      bw.put(cur_code[t.sym], cur_len[t.sym]);
      bw.put(t.v1, t.b1);
      if (t.sym2 >= 0) {
        bw.put(cur_code[t.sym2], cur_len[t.sym2]);
        bw.put(t.v2, t.b2);
      }
    }
  }
};

// Little-endian fields, low byte first.
void put16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back((uint8_t)v);
  o.push_back((uint8_t)(v >> 8));
}
void put32(std::vector<uint8_t>& o, uint32_t v) {
  put16(o, v & 0xFFFF);
  put16(o, v >> 16);
}

// Zero bytes after every packed stream: some readers look a few bytes
// ahead of the last symbol they need.
const size_t kTailPad = 4;

// The table set of an entry with no bytes: a literal and the table change.
const uint8_t* default_lengths() {
  static uint8_t len[UNP_MAX_LENGTHS];
  // Symbols 0 and 269 at one bit each form a complete two-code table.
  len[0] = 1;
  len[269] = 1;
  return len;
}

// Packed streams of all entries: one Enc per entry, or one for the solid
// stream with every entry after the first continuing it.
std::vector<std::vector<uint8_t>> pack_entries(const std::vector<RarEntryInput>& entries, const RarWriteOptions& o,
                                               uint64_t total) {
  std::vector<std::vector<uint8_t>> packed(entries.size());
  uint64_t done = 0;
  auto progress = [&](uint64_t n) {
    done += n;
    if (o.progress) o.progress(done, total, o.progress_user);
  };
  // Non-solid: each entry gets its own Enc, and table sets and symbols share one writer.
  if (!o.solid) {
    for (size_t e = 0; e < entries.size(); ++e) {
      const std::vector<uint8_t>& d = entries[e].data;
      Enc* enc = new Enc;
      enc->init(d.data(), d.size(), o.level, o.multimedia);
      BitWriter bw;
      // An empty entry still gets one table set, so its stream is never empty.
      if (d.empty()) enc->set_tables(bw, default_lengths(), false, 1);
      for (size_t p = 0; p < d.size(); p += kSegment) {
        size_t end = std::min(d.size(), p + kSegment);
        enc->encode_segment(p, end, bw, bw, false);
        progress(end - p);
      }
      bw.flush();
      bw.bytes.resize(bw.bytes.size() + kTailPad, 0);
      packed[e] = std::move(bw.bytes);
      delete enc;
    }
    return packed;
  }
  std::vector<uint8_t> all;
  all.reserve(total);
  for (const RarEntryInput& in : entries) all.insert(all.end(), in.data.begin(), in.data.end());
  Enc* enc = new Enc;
  enc->init(all.data(), all.size(), o.level, o.multimedia);
  std::vector<BitWriter> bws(entries.size());
  size_t pos = 0;
  for (size_t e = 0; e < entries.size(); ++e) {
    size_t n = entries[e].data.size();
    // The first entry reads a table set before anything else; later entries
    // continue with the tables in force and change them inside their own
    // data (other readers ignore tables placed at the end of an entry).
    if (n == 0 && !enc->have_tables) enc->set_tables(bws[e], default_lengths(), false, 1);
    for (size_t p = 0; p < n; p += kSegment) {
      size_t end = std::min(n, p + kSegment);
      // Only the first segment of the stream forces a table set; later entries may continue with
      // the tables left by the previous entry.
      enc->encode_segment(pos + p, pos + end, bws[e], bws[e], p == 0 && e == 0);
      progress(end - p);
    }
    // A harmless symbol follows each non-empty entry that has a successor, and the first entry
    // even when it is empty.
    if (e + 1 < entries.size() && (n || e == 0)) enc->emit_harmless(bws[e]);
    pos += n;
  }
  for (size_t e = 0; e < entries.size(); ++e) {
    bws[e].flush();
    // Entries that wrote no bits, i.e. empty ones after tables exist, stay zero bytes long,
    // without padding.
    if (!bws[e].bytes.empty()) bws[e].bytes.resize(bws[e].bytes.size() + kTailPad, 0);
    packed[e] = std::move(bws[e].bytes);
  }
  delete enc;
  return packed;
}

}  // namespace

std::vector<uint8_t> rar_pack_stream(const uint8_t* data, size_t size, int level, bool multimedia) {
  RarEntryInput in;
  in.data.assign(data, data + size);
  in.dos_time = 0;
  RarWriteOptions o;
  // Level 0 is raised to 1 so the data is always packed; the result is the single entry's packed
  // stream.
  o.level = level < 1 ? 1 : level;
  o.multimedia = multimedia;
  std::vector<RarEntryInput> v(1, in);
  return pack_entries(v, o, size)[0];
}

uint32_t rar_dos_time(int64_t unix_time) {
  time_t t = (time_t)unix_time;
  struct tm tmv;
  // Times that cannot be converted, or fall before 1980, give year offset 0, month 1, day 1, at
  // midnight.
  if (!localtime_r(&t, &tmv) || tmv.tm_year < 80) return (0 << 25) | (1 << 21) | (1 << 16);
  // Year from 1980 in the top 7 bits, then 4 bits of month and 5 of day; seconds are halved below,
  // e.g. 14:30:59 gives 14<<11|30<<5|29.
  uint32_t date = (uint32_t)((tmv.tm_year - 80) << 9 | (tmv.tm_mon + 1) << 5 | tmv.tm_mday);
  uint32_t tod = (uint32_t)(tmv.tm_hour << 11 | tmv.tm_min << 5 | tmv.tm_sec / 2);
  return date << 16 | tod;
}

std::vector<uint8_t> rar_write_archive(const std::vector<RarEntryInput>& given, const RarWriteOptions& o) {
  // In a solid archive empty entries go last: other readers lose the stream
  // when an entry follows an empty one.
  std::vector<RarEntryInput> sorted;
  if (o.solid) {
    sorted = given;
    // stable_partition keeps the original order among non-empty entries and among empty ones.
    std::stable_partition(sorted.begin(), sorted.end(), [](const RarEntryInput& e) { return !e.data.empty(); });
  }
  const std::vector<RarEntryInput>& entries = o.solid ? sorted : given;
  uint64_t total = 0;
  for (const RarEntryInput& e : entries) total += e.data.size();
  std::vector<std::vector<uint8_t>> packed;
  std::vector<bool> stored(entries.size(), o.level == 0);
  if (o.level > 0) {
    packed = pack_entries(entries, o, total);
    // An empty entry inside a solid stream is stored: it carries no data and
    // leaves the stream as it is.
    if (o.solid)
      for (size_t e = 1; e < entries.size(); ++e)
        if (entries[e].data.empty()) stored[e] = true;
    // An incompressible entry of a non-solid archive is stored instead.
    if (!o.solid)
      for (size_t e = 0; e < entries.size(); ++e)
        if (packed[e].size() >= entries[e].data.size() && !entries[e].data.empty()) {
          packed[e] = entries[e].data;
          stored[e] = true;
        }
  } else {
    for (const RarEntryInput& e : entries) packed.push_back(e.data);
  }

  // The archive starts with the fixed seven-byte marker. Each header is preceded by the low 16
  // bits of its CRC, and its size field counts those two bytes; the 11 main header bytes declare
  // 13.
  std::vector<uint8_t> out = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
  std::vector<uint8_t> h;
  h.push_back(0x73);
  put16(h, o.solid ? 0x0008 : 0);
  put16(h, 13);
  put16(h, 0);
  put32(h, 0);
  put16(out, crc32_of(h.data(), h.size()) & 0xFFFF);
  out.insert(out.end(), h.begin(), h.end());

  for (size_t e = 0; e < entries.size(); ++e) {
    const RarEntryInput& in = entries[e];
    std::vector<uint8_t>& body = packed[e];
    bool encrypt = !o.password.empty();
    if (encrypt) {
      // Encryption works in 16-byte blocks, so the body is zero-padded, e.g. 37 bytes become 48;
      // the pack size below includes that padding.
      body.resize((body.size() + 15) & ~(size_t)15, 0);
      CryptState cs;
      crypt_set_keys(&cs, o.password.c_str());
      for (size_t i = 0; i < body.size(); i += 16) crypt_encrypt_block(&cs, body.data() + i);
      crypt_wipe(&cs);
    }
    // 0x8000 marks that a 4-byte added size, the pack size, follows; rar_list_entries reads it to
    // skip the body.
    uint32_t flags = 0x8000 | 0x0080;
    if (encrypt) flags |= 0x0004;
    if (o.solid && e > 0) flags |= 0x0010;
    // The name is cut so that 32 plus its length fits the 16-bit header size.
    std::string name = in.name.substr(0, 0xFFFF - 32);
    h.clear();
    h.push_back(0x74);
    put16(h, flags);
    put16(h, (uint32_t)(32 + name.size()));
    put32(h, (uint32_t)body.size());
    // The unpacked size and CRC describe the original data, not the packed or encrypted body.
    put32(h, (uint32_t)in.data.size());
    h.push_back(0);  // MS-DOS host: names use '\'
    put32(h, crc32_of(in.data.data(), in.data.size()));
    put32(h, in.dos_time);
    h.push_back(20);
    // Method byte: 0x30 when stored, otherwise 0x30 plus the level, capped at 5.
    h.push_back(stored[e] ? 0x30 : (uint8_t)(0x30 + (o.level > 5 ? 5 : o.level)));
    put16(h, (uint32_t)name.size());
    put32(h, 0x20);
    h.insert(h.end(), name.begin(), name.end());
    put16(out, crc32_of(h.data(), h.size()) & 0xFFFF);
    out.insert(out.end(), h.begin(), h.end());
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

bool rar_list_entries(const std::vector<uint8_t>& a, std::vector<RarEntryInfo>& out) {
  static const uint8_t marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
  // Accepts either of two seven-byte signatures; a shorter buffer fails.
  if (a.size() < 7 || (memcmp(a.data(), marker, 7) != 0 && memcmp(a.data(), "Kembra!", 7) != 0)) return false;
  auto u16 = [&](size_t p) { return (uint32_t)a[p] | (uint32_t)a[p + 1] << 8; };
  auto u32 = [&](size_t p) { return u16(p) | u16(p + 2) << 16; };
  size_t p = 7;
  while (p < a.size()) {
    if (a.size() - p < 7) return false;
    // Each header starts with a 2-byte CRC, a type byte, 2 bytes of flags and a 2-byte size.
    uint32_t type = a[p + 2], flags = u16(p + 3), hsize = u16(p + 5);
    if (hsize < 7 || a.size() - p < hsize) return false;
    uint64_t add = 0;
    if (flags & 0x8000) {
      if (hsize < 11) return false;
      add = u32(p + 7);
    }
    if (type == 0x74) {
      if (hsize < 32) return false;
      RarEntryInfo info;
      uint32_t nsize = u16(p + 26);
      if (32 + nsize > hsize) return false;
      info.name.assign((const char*)&a[p + 32], nsize);
      info.head_flags = flags;
      info.pack_size = u32(p + 7);
      info.unp_size = u32(p + 11);
      info.host_os = a[p + 15];
      info.file_crc = u32(p + 16);
      info.dos_time = u32(p + 20);
      info.unp_ver = a[p + 24];
      info.method = a[p + 25];
      // The CRC covers the header from its type byte to its end, compared on the low 16 bits.
      info.header_crc_ok = (crc32_of(&a[p + 2], hsize - 2) & 0xFFFF) == u16(p);
      out.push_back(info);
    }
    // hsize was checked against the remaining bytes, so this subtraction cannot wrap; the added
    // body must fit after the header.
    if (add > a.size() - p - hsize) return false;
    p += hsize + add;
  }
  return true;
}
