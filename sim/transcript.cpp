/*
 * Turns packets into lines of text. describe_packet() looks the id up in kKinds and lets that
 * entry's function print the fields, read at set offsets in the packet's data; an id not in the
 * table is shown as raw bytes. Transcript::add() puts the time and direction in front and the
 * caller's note behind, then writes the line to the open file, keeps it in memory, or both.
 */
#include "sim/transcript.h"

#include <cinttypes>
#include <cstdarg>

namespace fd::sim {
namespace {

// Declared apart from its definition because GCC takes the attribute here only on a declaration;
// it lets the compiler check the arguments against the format.
std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...) {
  // Output beyond 255 characters is cut, so bytes() and levels() join their text from short pieces
  // instead.
  char buf[256];
  va_list ap;
  va_start(ap, f);
  vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

std::string svs(const Reader& r, size_t from, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(r.u8(from + i));
  return s;
}

using Describe = std::string (*)(const Reader&);

// Ties a packet id to its name and decoder. The order of kKinds does not matter while ids stay
// unique, since the first match is used.
struct Kind {
  uint8_t id;
  const char* name;
  Describe detail;  // null: no fields worth showing
};

std::string sv0(const Reader& r) { return r.size() ? fmt("sv=%u", r.u8(0)) : ""; }
std::string pos_lla(const Reader& r) {
  return fmt("lat=%.7f lon=%.7f alt=%.1f bias=%.1f tof=%.3f", r.f64(0) * 57.29577951308232,
             r.f64(8) * 57.29577951308232, r.f64(16), r.f64(24), r.f32(32));
}
std::string pos_xyz(const Reader& r) {
  return fmt("x=%.1f y=%.1f z=%.1f bias=%.1f tof=%.3f", r.f64(0), r.f64(8), r.f64(16), r.f64(24), r.f32(32));
}
std::string vel(const Reader& r) {
  return fmt("east=%.2f north=%.2f up=%.2f rate=%.2f tof=%.3f", r.f32(0), r.f32(4), r.f32(8), r.f32(12), r.f32(16));
}
std::string time41(const Reader& r) { return fmt("tow=%.3f week=%d utc_offset=%.0f", r.f32(0), r.i16(4), r.f32(6)); }
std::string set_time(const Reader& r) { return fmt("tow=%.3f week=%d", r.f32(0), r.i16(4)); }
std::string set_pos(const Reader& r) {
  return fmt("lat=%.7f lon=%.7f alt=%.1f", r.f32(0) * 57.29577951308232, r.f32(4) * 57.29577951308232, r.f32(8));
}
std::string sel6d(const Reader& r) {
  // The first byte packs the SV count above the dimension: 0x84 means 8 SVs and dim 4. The SV list
  // starts at 17, after that byte and four floats.
  unsigned n = r.u8(0) >> 4;
  return fmt("mode=0x%02x dim=%u svs=%u pdop=%.2f hdop=%.2f vdop=%.2f tdop=%.2f [%s]", r.u8(0), r.u8(0) & 7u, n,
             r.f32(1), r.f32(5), r.f32(9), r.f32(13), svs(r, 17, n).c_str());
}
std::string sel44(const Reader& r) {
  // The four SV bytes sit at 1 to 4 without a count, so the DOPs start four bytes further on than
  // in 0x6D.
  return fmt("mode=0x%02x pdop=%.2f hdop=%.2f vdop=%.2f tdop=%.2f [%s]", r.u8(0), r.f32(5), r.f32(9), r.f32(13),
             r.f32(17), svs(r, 1, 4).c_str());
}
std::string health(const Reader& r) { return fmt("status=%u flags=0x%02x", r.u8(0), r.u8(1)); }
std::string machine(const Reader& r) {
  return fmt("id=0x%02x flags=0x%02x%s extra=0x%02x", r.u8(0), r.u8(1), (r.u8(1) & 0x08) ? " almanac-incomplete" : "",
             r.u8(2));
}
std::string bytes(const Reader& r) {
  std::string s;
  // Shows at most 24 bytes; the len= that describe_packet() prints still gives the full size.
  for (size_t i = 0; i < r.size() && i < 24; ++i) s += fmt("%s%02x", i ? " " : "", r.u8(i));
  return r.size() > 24 ? s + " ..." : s;
}
std::string page(const Reader& r) {
  std::string s = fmt("op=%u type=%u sv=%u", r.u8(0), r.u8(1), r.u8(2));
  return r.size() > 3 ? s + fmt(" body=%u", r.u8(3)) : s;
}
std::string levels(const Reader& r) {
  std::string s = fmt("n=%u", r.u8(0));
  // Each entry takes 5 bytes, an SV and a float: the second one has its SV at 6 and its level at
  // 7.
  for (unsigned i = 0; i < r.u8(0); ++i) s += fmt(" %u:%.0f", r.u8(1 + 5 * i), r.f32(2 + 5 * i));
  return s;
}
std::string tracking(const Reader& r) {
  return fmt("sv=%u level=%.1f elev=%.3f az=%.3f", r.u8(0), r.f32(4), r.f32(12) * 57.29577951308232,
             r.f32(16) * 57.29577951308232);
}
std::string raw5a(const Reader& r) { return fmt("sv=%u level=%.1f doppler=%.1f tom=%.3f", r.u8(0), r.f32(5), r.f32(13), r.f64(17)); }
std::string xfix(const Reader& r) {
  // Further fields are read only from sub 0x20 with at least 56 bytes; anything else shows just
  // the sub id.
  return fmt("sub=0x%02x", r.u8(0)) +
         (r.u8(0) == 0x20 && r.size() >= 56 ? fmt(" tow_ms=%u week=%d svs=%u", r.u32(8), r.i16(30), r.u8(28)) : "");
}
std::string sub(const Reader& r) { return fmt("sub=0x%02x", r.u8(0)) + (r.size() > 1 ? " " + bytes(r) : ""); }
// Only printable ASCII is shown as it is; a control character could break the one-line format, so
// it becomes '?'.
std::string reply(const Reader& r) { return fmt("'%c'", r.u8(0) >= 0x20 && r.u8(0) < 0x7f ? r.u8(0) : '?'); }

// Requests the program sends and packets the sensor sends; no id is both.
constexpr Kind kKinds[] = {
    {0x1E, "clear-memory", bytes},        {0x1F, "version-request", nullptr},
    {0x21, "time-request", nullptr},       {0x22, "fix-mode", bytes},
    {0x24, "selection-request", nullptr},  {0x25, "reset", nullptr},
    {0x26, "health-request", nullptr},     {0x27, "levels-request", nullptr},
    {0x2A, "2d-altitude", bytes},          {0x2C, "operating-params", bytes},
    {0x2E, "set-time", set_time},          {0x32, "set-position", set_pos},
    {0x35, "io-options", bytes},           {0x37, "position-request", nullptr},
    {0x38, "page", page},                  {0x39, "sat-enable", bytes},
    {0x3A, "raw-request", sv0},            {0x3B, "ephemeris-status-request", sv0},
    {0x3C, "tracking-request", sv0},       {0x71, "filter-params", bytes},
    {0x73, "altitude-filter", bytes},      {0x75, "solution-mode", bytes},
    {0x8E, "super-request", sub},          {0x41, "gps-time", time41},
    {0x44, "selection4", sel44},           {0x45, "version", bytes},
    {0x46, "health", health},              {0x47, "levels", levels},
    {0x4B, "machine-status", machine},     {0x4C, "operating-params", bytes},
    {0x4E, "set-time-reply", reply},       {0x55, "io-options", bytes},
    {0x56, "velocity", vel},               {0x58, "page", page},
    {0x59, "sat-enable", bytes},           {0x5A, "raw", raw5a},
    {0x5B, "ephemeris-status", sv0},       {0x5C, "tracking", tracking},
    {0x6D, "selection", sel6d},            {0x72, "filter-params", bytes},
    {0x74, "altitude-filter", bytes},      {0x76, "solution-mode", bytes},
    {0x82, "dgps-mode", bytes},            {0x83, "position-xyz", pos_xyz},
    {0x84, "position-lla", pos_lla},       {0x8F, "super", xfix},
};

}  // namespace

std::string describe_packet(const Packet& p) {
  Reader r(p.data);
  std::string s = fmt("%02X ", p.id);
  for (const Kind& k : kKinds) {
    if (k.id != p.id) continue;
    s += fmt("%s len=%zu", k.name, p.data.size());
    // A null decoder and an empty result both end the line after the length, without a trailing
    // space.
    std::string d = k.detail ? k.detail(r) : "";
    return d.empty() ? s : s + " " + d;
  }
  return s + fmt("unknown len=%zu %s", p.data.size(), bytes(r).c_str());
}

Transcript::~Transcript() {
  if (file_) fclose(file_);
}

bool Transcript::open(const std::string& path) {
  if (file_) fclose(file_);
  // After a failed open file_ is null, so nothing is written to a file, while add() can still keep
  // entries in memory.
  file_ = fopen(path.c_str(), "w");
  return file_ != nullptr;
}

void Transcript::write_line(const std::string& line) {
  if (!file_) return;
  fputs(line.c_str(), file_);
  fputc('\n', file_);
  // Flushed line by line, so a script following the file sees each packet at once.
  fflush(file_);
}

void Transcript::add(int64_t ms, bool sent, const Packet& p, const std::string& note) {
  if (!file_ && !keep_) return;  // nobody reads it: spare the decoding
  // 12345 ms prints as 12.345, the seconds padded to nine places. The note is joined without a
  // space, so callers begin it with one, as in " answer".
  std::string line = fmt("%9" PRId64 ".%03d %s ", ms / 1000, static_cast<int>(ms % 1000), sent ? "TX" : "RX") +
                     describe_packet(p) + note;
  write_line(line);
  if (keep_) entries_.push_back({ms, sent, p, line});
}

void Transcript::note(int64_t ms, const std::string& text) {
  if (!file_) return;
  write_line(fmt("%9" PRId64 ".%03d -- ", ms / 1000, static_cast<int>(ms % 1000)) + text);
}

}  // namespace fd::sim
