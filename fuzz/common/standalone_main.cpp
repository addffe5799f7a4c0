// The standalone driver of every fuzz target (g++ builds; clang builds can
// use libFuzzer instead): runs each input of the given files and
// directories once, then a bounded number of seeded random mutations of
// them. The whole run is deterministic: the same arguments repeat it byte
// for byte. An input that fails is written to fuzz-failure.bin first.
// --max-time ends the mutations after that many seconds (then the number
// run depends on the machine; with it, --mutations defaults to no limit).
//
//   fuzz_target [--mutations N] [--seed S] [--max-len L] [--max-time SECONDS] PATH...
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/common/fuzz_target.h"

extern "C" void __sanitizer_set_death_callback(void (*)()) __attribute__((weak));

namespace {

using Bytes = std::vector<uint8_t>;

// The input being run, for the failure file (written from a signal handler
// or the sanitizer's death callback, so only plain system calls).
const uint8_t* current = nullptr;
size_t current_size = 0;

void save_current() {
  if (!current) return;
  const int fd = open("fuzz-failure.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  for (size_t done = 0; done < current_size;) {
    const ssize_t n = write(fd, current + done, current_size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  static const char note[] = "fuzz: failing input written to fuzz-failure.bin\n";
  (void)!write(2, note, sizeof note - 1);
}

void on_fatal_signal(int sig) {
  save_current();
  signal(sig, SIG_DFL);
  raise(sig);
}

// xorshift64*: small, fast and the same everywhere.
struct Random {
  uint64_t s;
  uint64_t next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 2685821657736338717ULL;
  }
  size_t below(size_t n) { return n ? static_cast<size_t>(next() % n) : 0; }
};

// Bytes worth inserting more often than chance would: the protocol's
// DLE and ETX and the targets' own hints.
uint8_t interesting_byte(Random& r) {
  const auto hints = fuzz_hint_bytes();
  if (!hints.empty() && r.below(2) == 0) return hints[r.below(hints.size())];
  return static_cast<uint8_t>(r.next());
}

void mutate_once(Bytes& b, const std::vector<Bytes>& corpus, Random& r, size_t max_len) {
  switch (r.below(8)) {
    case 0:  // flip a bit
      if (!b.empty()) b[r.below(b.size())] ^= static_cast<uint8_t>(1u << r.below(8));
      break;
    case 1:  // overwrite a byte
      if (!b.empty()) b[r.below(b.size())] = interesting_byte(r);
      break;
    case 2:  // insert a byte
      b.insert(b.begin() + static_cast<long>(r.below(b.size() + 1)), interesting_byte(r));
      break;
    case 3: {  // erase a range
      if (b.empty()) break;
      const size_t at = r.below(b.size());
      const size_t n = 1 + r.below(std::min<size_t>(b.size() - at, 64));
      b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
      break;
    }
    case 4: {  // repeat a range
      if (b.empty()) break;
      const size_t at = r.below(b.size());
      const size_t n = 1 + r.below(std::min<size_t>(b.size() - at, 300));
      Bytes piece(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
      b.insert(b.begin() + static_cast<long>(r.below(b.size() + 1)), piece.begin(), piece.end());
      break;
    }
    case 5: {  // splice in a piece of another input
      const Bytes& other = corpus[r.below(corpus.size())];
      if (other.empty()) break;
      const size_t at = r.below(other.size());
      const size_t n = 1 + r.below(std::min<size_t>(other.size() - at, 512));
      b.insert(b.begin() + static_cast<long>(r.below(b.size() + 1)), other.begin() + static_cast<long>(at),
               other.begin() + static_cast<long>(at + n));
      break;
    }
    case 6:  // cut the end off
      if (!b.empty()) b.resize(r.below(b.size()));
      break;
    default: {  // a run of one byte (long frames, DLE runs)
      const uint8_t v = interesting_byte(r);
      b.insert(b.begin() + static_cast<long>(r.below(b.size() + 1)), 1 + r.below(300), v);
      break;
    }
  }
  if (b.size() > max_len) b.resize(max_len);
}

void run(const Bytes& b) {
  current = b.data();
  current_size = b.size();
  LLVMFuzzerTestOneInput(b.data(), b.size());
  current = nullptr;
}

bool read_file(const std::filesystem::path& p, Bytes& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int usage() {
  std::fprintf(stderr, "usage: fuzz_target [--mutations N] [--seed S] [--max-len L] [--max-time SECONDS] PATH...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long mutations = ~0ULL, seed = 1, max_len = 16384, max_time = 0;
  std::vector<std::filesystem::path> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    unsigned long long* value = a == "--mutations" ? &mutations : a == "--seed" ? &seed
                               : a == "--max-len" ? &max_len : a == "--max-time" ? &max_time : nullptr;
    if (value) {
      if (i + 1 >= argc) return usage();
      char* end = nullptr;
      *value = std::strtoull(argv[++i], &end, 0);
      if (*end != '\0') return usage();
    } else if (a.rfind("--", 0) == 0) {
      return usage();
    } else {
      paths.emplace_back(a);
    }
  }

  // Inputs in a fixed order (directory listings come in no order).
  if (mutations == ~0ULL && max_time == 0) mutations = 0;
  std::vector<std::filesystem::path> files;
  for (const auto& p : paths) {
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) {
      for (const auto& e : std::filesystem::directory_iterator(p, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    } else {
      files.push_back(p);
    }
  }
  std::sort(files.begin(), files.end());
  std::vector<Bytes> corpus;
  for (const auto& f : files) {
    Bytes b;
    if (!read_file(f, b)) {
      std::fprintf(stderr, "fuzz: cannot read %s\n", f.c_str());
      return 2;
    }
    if (b.size() > max_len) b.resize(max_len);
    corpus.push_back(std::move(b));
  }
  if (corpus.empty()) corpus.emplace_back();  // mutations start from nothing

  // Under a sanitizer its own handlers report the fault: keep them.
  if (__sanitizer_set_death_callback) {
    __sanitizer_set_death_callback(save_current);
  } else {
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) signal(sig, on_fatal_signal);
  }

  for (const Bytes& b : corpus) run(b);
  Random r{seed * 0x9E3779B97F4A7C15ULL + 1};
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(max_time);
  unsigned long long done = 0;
  for (; done < mutations; ++done) {
    if (max_time && done % 64 == 0 && std::chrono::steady_clock::now() >= end) break;
    Bytes b = corpus[r.below(corpus.size())];
    for (size_t k = 1 + r.below(8); k > 0; --k) mutate_once(b, corpus, r, max_len);
    run(b);
  }
  std::printf("fuzz: %zu inputs and %llu mutations (seed %llu) passed\n", files.size(), done, seed);
  return 0;
}
