// Every packet the sensor received and sent, decoded in the sensor's own
// terms, with the simulated time; kept in memory for tests and written to a
// file for people and scripts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/wire.h"

namespace fd::sim {

struct TranscriptEntry {
  int64_t ms = 0;     // simulated milliseconds since start
  bool sent = false;  // true: sensor to program
  Packet packet;      // as meant (before any injected fault)
  std::string text;   // the decoded line, as in the file
};

// One readable description of a packet, e.g. "41 gps-time len=10 tow=...".
std::string describe_packet(const Packet& p);

class Transcript {
 public:
  Transcript() = default;
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;
  ~Transcript();

  // Opens the file (truncating it); false with errno set when it cannot be opened.
  bool open(const std::string& path);
  void keep_in_memory(bool keep) { keep_ = keep; }
  // Whether lines go to a file (notes are only written, never kept).
  bool writing() const { return file_ != nullptr; }
  void add(int64_t ms, bool sent, const Packet& p, const std::string& note);
  void note(int64_t ms, const std::string& text);
  const std::vector<TranscriptEntry>& entries() const { return entries_; }

 private:
  void write_line(const std::string& line);
  FILE* file_ = nullptr;
  bool keep_ = true;
  std::vector<TranscriptEntry> entries_;
};

}  // namespace fd::sim
