/*
 * Picks a terminal's answers out of a byte stream that may also carry typed keys. ProbeFeed
 * collects each CSI sequence, ParseCsi splits it into numbers, and TakeAnswer records what it
 * tells; other input is kept as keys. The state between bytes lives in SixelProbe, so a sequence
 * may be split across calls.
 */
#include "host/sixel_probe.h"

#include <algorithm>
#include <vector>

namespace {

constexpr size_t kMostParameters = 32;

struct Csi {
  char private_mark = 0;  // '?', '=' or '>' before the numbers
  std::vector<int> numbers;
  char final = 0;
};

// CSI, parameters of digits and ';', one final byte; false for anything else.
bool ParseCsi(const std::string& s, Csi& csi) {
  // The caller passes at least Esc, '[' and a final byte; the loop stops before that last byte.
  size_t i = 2;
  if (i < s.size() && (s[i] == '?' || s[i] == '=' || s[i] == '>')) csi.private_mark = s[i++];
  int value = 0;
  bool digits = false;
  for (; i + 1 < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      value = std::min(kProbeLargest, value * 10 + (c - '0'));
      digits = true;
    } else if (c == ';') {
      if (csi.numbers.size() == kMostParameters) return false;
      // A parameter left empty counts as 0, so "4;;8" gives 4, 0, 8.
      csi.numbers.push_back(digits ? value : 0);
      value = 0;
      digits = false;
    } else {
      return false;
    }
  }
  if (csi.numbers.size() == kMostParameters) return false;
  csi.numbers.push_back(digits ? value : 0);
  csi.final = s.back();
  return true;
}

bool IsSyncTerm(const Csi& csi) {
  static constexpr int kCTerm[] = {67, 84, 101, 114, 109};
  if (csi.private_mark != '=' || csi.numbers.size() < 5) return false;
  for (size_t i = 0; i < 5; ++i)
    if (csi.numbers[i] != kCTerm[i]) return false;
  return true;
}

void TakeAnswer(SixelProbe& p, const Csi& csi) {
  const std::vector<int>& n = csi.numbers;
  if (csi.final == 'c' && csi.private_mark == '?') {
    p.answered = true;
    // The first number is not a feature and is passed over; a 4 among the rest means sixel.
    for (size_t i = 1; i < n.size(); ++i) p.sixel = p.sixel || n[i] == 4;
  } else if (csi.final == 'c' && IsSyncTerm(csi)) {
    p.answered = p.sixel = true;
  } else if (csi.final == 'S' && csi.private_mark == '?' && n.size() == 3 && n[0] == 1 &&
             n[1] == 0) {
    p.registers = n[2];
  } else if (csi.final == 't' && !csi.private_mark && n.size() == 3 && (n[0] == 4 || n[0] == 6)) {
    // Height comes before width in these reports: 6;20;10 sets cell_h to 20 and cell_w to 10.
    int& w = n[0] == 4 ? p.area_w : p.cell_w;
    int& h = n[0] == 4 ? p.area_h : p.cell_h;
    h = n[1];
    w = n[2];
  }
}

void Key(SixelProbe& p, std::string_view bytes) {
  // The kept keys never grow past kProbeKeptKeys, so this cannot wrap; bytes beyond the room are
  // dropped.
  size_t room = kProbeKeptKeys - p.keys.size();
  p.keys.append(bytes.substr(0, std::min(room, bytes.size())));
}

}  // namespace

void ProbeFeed(SixelProbe& p, std::string_view bytes) {
  for (char c : bytes) {
    if (p.skipping) {
      // The final byte ends the skipping and is itself swallowed, while an Esc ends it and goes on
      // below to start a new sequence.
      p.skipping = c != '\x1b' && !(c >= 0x40 && c <= 0x7E);
      if (c != '\x1b') continue;
    }
    if (!p.in_sequence) {
      if (c == '\x1b') {
        p.in_sequence = true;
        p.sequence.assign(1, c);
      } else {
        Key(p, std::string_view(&c, 1));
      }
      continue;
    }
    if (c == '\x1b') {  // a new sequence cuts the one under way
      p.sequence.assign(1, c);
      continue;
    }
    p.sequence += c;
    if (p.sequence.size() == 2 && c != '[') {  // not CSI: an Esc key and what follows
      p.in_sequence = false;
      Key(p, p.sequence);
      continue;
    }
    // The '[' in second place lies in the final-byte range too, so the length test keeps it from
    // ending the sequence.
    bool final = p.sequence.size() > 2 && c >= 0x40 && c <= 0x7E;
    if (final) {
      p.in_sequence = false;
      Csi csi;
      // When parsing fails, csi.final stays 0, so a malformed sequence is kept as keys whatever
      // its last byte.
      if (ParseCsi(p.sequence, csi)) TakeAnswer(p, csi);
      // A key's sequence (an arrow, say) is no answer: kept for the program.
      if (csi.final != 'c' && csi.final != 'S' && csi.final != 't') Key(p, p.sequence);
      continue;
    }
    if (p.sequence.size() >= kProbeSequence) {  // dropped, to its end
      p.in_sequence = false;
      p.skipping = true;
    }
  }
}
