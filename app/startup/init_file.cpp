// The initialization data file of the start-up and shutdown sequences:
// read at the start, written back whole at the end.
#include <string>

#include "app/startup/startup.h"
#include "platform/host/files.h"

void SensorStartup::tellLater(const std::string& line) {
  if (!options_.windowed || file_notes_.find(line + "\n") != std::string::npos) return;
  file_notes_ += line + "\n";
}

void SensorStartup::readInitFile() {
  const char* path = options_.initFilePath;
  // Leftovers of a run killed while it wrote the file.
  pc_remove_stale_temporaries(path);
  const PcFileRead r = pc_read_file(path, &init_, sizeof init_);
  if (r.status != PcFileStatus::kOk) {
    say("Warning: Initialization data file '%s' not found!\n", path);
    if (r.status != PcFileStatus::kMissing) say("\t(%s)\n", r.error.c_str());
    say("\tGPS Sensor will NOT be provided with initialization data!\n");
    if (r.status == PcFileStatus::kNotRegular || r.status == PcFileStatus::kUnsafeLink)
      tellLater(r.error);
  } else if (r.got < sizeof init_) {
    say("Warning: Initialization data file '%s' NOT correct!\n", path);
    say("\tGPS Sensor will NOT be provided with initialization data!\n");
  }
  // A short file, or a read that failed part way, left bytes in the record.
  if (r.status != PcFileStatus::kOk || r.got < sizeof init_) {
    gps_clear_init_flags(&init_);
    init_.offset_valid = 0;
  }
}

bool SensorStartup::keepWrongSizedFile() {
  const std::string path = options_.initFilePath;
  // Looked at again now: the file may have changed during a long run.
  const PcFileRead r = pc_read_file(path, nullptr, 0);
  if (r.status != PcFileStatus::kOk || r.fileSize == sizeof init_ || r.fileSize == 0) return true;
  const std::string size = std::to_string(r.fileSize) + " bytes, not " + std::to_string(sizeof init_);
  std::string kept, why;
  if (pc_keep_file_as_bad(path, &kept, &why)) {
    const std::string line = "Note: Initialization data file '" + path + "' had " + size +
                             ": it is kept as '" + kept + "'";
    // Text mode: after the shutdown's own lines, which it must not split.
    if (!options_.windowed) after_summary_ += line + "\n";
    tellLater(line);
    return true;
  }
  // Replacing it would lose what it holds.
  const std::string line = path + " (" + size + ") cannot be kept: " + why;
  say("Warning: Initialization data file '%s' could not be opened!\n", path.c_str());
  say("\t(%s)\n", line.c_str());
  say("\tGPS Sensor initialization data will NOT be saved!\n");
  tellLater(line);
  return false;
}

void SensorStartup::writeInitFile() {
  if (!keepWrongSizedFile()) return;
  const std::string path = options_.initFilePath;
  std::string why;
  const PcFileStatus status = pc_replace_file(path, &init_, sizeof init_, &why);
  if (status == PcFileStatus::kOk) return;
  // Tell "cannot make a file there" from "writing it failed".
  // The error, with its lines, goes where errors go; the warning stays in
  // the report.
  const bool failed = status == PcFileStatus::kFailed;
  const auto tell = failed ? &SensorStartup::sayError : &SensorStartup::say;
  if (failed) {
    (this->*tell)("Error: Writing initialization data file '%s'!\n", path.c_str());
  } else {
    (this->*tell)("Warning: Initialization data file '%s' could not be opened!\n", path.c_str());
  }
  (this->*tell)("\t(%s)\n", why.c_str());
  (this->*tell)("\tGPS Sensor initialization data will NOT be saved!\n");
  if (status == PcFileStatus::kNotRegular || status == PcFileStatus::kUnsafeLink) tellLater(why);
}
