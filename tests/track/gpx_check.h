// Reading a track back as other programs do: xmllint against the GPX
// schema, and Debian's gpsbabel converting it.
#pragma once

#include <cstdio>
#include <string>

#include "tests/startup/startup_support.h"

namespace fdtest {

inline const std::string kGpxSchema = std::string(FIXDESK_SOURCE_DIR) + "/tests/track/gpx-track.xsd";

// The output (stdout and stderr) and exit code of a shell command.
inline int runCommand(const std::string& command, std::string* output) {
  output->clear();
  std::FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return -1;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) output->append(buffer, n);
  return pclose(p);
}

inline std::string fileText(const std::string& path) {
  const auto bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// How often `what` stands in `text`.
inline std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// "" when `path` is valid against the schema, else xmllint's words.
inline std::string gpxProblems(const std::string& path) {
  std::string out;
  const int code = runCommand("xmllint --noout --schema '" + kGpxSchema + "' '" + path + "'", &out);
  return code == 0 ? "" : out;
}

// The track as gpsbabel's unicsv: a header line and a line per point.
inline std::string gpsbabelCsv(const std::string& path, const std::string& csv) {
  std::string out;
  const int code = runCommand("gpsbabel -t -i gpx -f '" + path + "' -o unicsv,utc=0 -F '" + csv + "'", &out);
  if (code != 0) return "gpsbabel failed: " + out;
  return fileText(csv);
}

}  // namespace fdtest
