// System data pages as the sensor keeps them: bodies in wire byte order,
// one per (page type, SV). The sensor makes its own almanac, health,
// ionosphere and UTC pages from its sky and keeps pages loaded into it.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "sim/sky.h"
#include "sim/wire.h"

namespace fd::sim {

struct PageKind {
  uint8_t type;
  const char* name;
  uint8_t body;  // body length in bytes
  bool per_sv;   // SV number 1..32 required
};

// Page types and body lengths, as they travel in packets 0x38 and 0x58.
inline constexpr PageKind kPageKinds[] = {
    // type  name          body  per SV
    {2, "almanac", 66, true},
    {3, "health", 37, false},
    {4, "ionosphere", 40, false},
    {5, "utc", 39, false},
    {6, "ephemeris", 167, true},
};
inline constexpr uint8_t kPageAlmanac = 2, kPageHealth = 3, kPageIonosphere = 4, kPageUtc = 5, kPageEphemeris = 6;

// The kind of a page type, or null for an unknown type.
const PageKind* page_kind(uint8_t type);

class PageStore {
 public:
  // Keeps a page; pages that are not per SV are kept under SV 0.
  void put(uint8_t type, uint8_t sv, Bytes body);
  // The kept body, or null.
  const Bytes* get(uint8_t type, uint8_t sv) const;
  void clear() { pages_.clear(); }
  // Health, ionosphere and UTC pages present, and every SV the health page
  // marks healthy has an almanac page of the health page's reference byte
  // and week with a non-negative collection time.
  bool almanac_complete() const;

 private:
  static uint8_t key_sv(uint8_t type, uint8_t sv);
  std::map<std::pair<uint8_t, uint8_t>, Bytes> pages_;
};

// Fills the almanac pages of SV 1..32 and the health, ionosphere and UTC
// pages for an almanac of `week`.
void fill_almanac(PageStore& store, const Sky& sky, int week, int utc_offset);
// An ephemeris body of an SV for a reference time of week.
Bytes ephemeris_body(const Sky& sky, int sv, int week, double toe);

}  // namespace fd::sim
