// The protocol's objects as text, and the request lines read back.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "app/share/share.h"

namespace {

// The values the objects carry: fixed decimals, never NaN or infinity
// (an attribute without a finite value is left out, as the protocol asks).
void number(std::string& out, const char* name, double value, int decimals) {
  if (!std::isfinite(value)) return;
  char text[64];
  // The text starts with a comma, so the object must already hold an attribute. The callers see to
  // that by writing "class" or "PRN" before any number.
  std::snprintf(text, sizeof text, ",\"%s\":%.*f", name, decimals, value);
  out += text;
}

// The line's name inside a JSON string: quotes, backslashes and control
// bytes escaped.
void quoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned char>(c));
      out += esc;
    } else {
      // Bytes from 0x80 up also end here, because the unsigned cast keeps them from comparing as
      // negative. UTF-8 text therefore passes unchanged.
      out += c;
    }
  }
  out += '"';
}

// Gives the object without a newline, so shareTpvJson can end it as a line and sharePollJson can
// put it inside a list.
std::string tpvObject(const ShareView& v, std::string_view device) {
  std::string out = "{\"class\":\"TPV\",\"device\":";
  quoted(out, device);
  out += ",\"mode\":" + std::to_string(v.mode);
  if (v.has_time) out += ",\"time\":\"" + shareIsoTime(v.time) + "\"";
  // The flag alone is not enough: a position may still be stored while the selection reports mode
  // 1, and then only the mode and perhaps the time are sent.
  if (v.has_position && v.mode >= 2) {
    number(out, "lat", v.latitude, 9);
    number(out, "lon", v.longitude, 9);
    // A 2-D fix leaves the altitude out, as it does the climb below.
    if (v.mode >= 3) number(out, "altHAE", v.altitude, 3);
  }
  if (v.has_velocity && v.mode >= 2) {
    number(out, "track", v.track, 4);
    number(out, "speed", v.speed, 3);
    if (v.mode >= 3) number(out, "climb", v.climb, 3);
  }
  return out + "}";
}

std::string skyObject(const ShareView& v, std::string_view device) {
  std::string out = "{\"class\":\"SKY\",\"device\":";
  quoted(out, device);
  if (v.has_time) out += ",\"time\":\"" + shareIsoTime(v.time) + "\"";
  if (v.has_dops) {
    number(out, "hdop", v.hdop, 2);
    number(out, "vdop", v.vdop, 2);
    number(out, "pdop", v.pdop, 2);
    number(out, "tdop", v.tdop, 2);
  }
  // The list is written even without satellites, and is then an empty pair of brackets.
  out += ",\"satellites\":[";
  for (int i = 0; i < v.satellite_count; ++i) {
    const ShareSatellite& s = v.satellites[i];
    if (i > 0) out += ',';
    out += "{\"PRN\":" + std::to_string(s.prn);
    number(out, "el", s.elevation, 1);
    number(out, "az", s.azimuth, 1);
    number(out, "ss", s.level, 1);
    out += s.used ? ",\"used\":true}" : ",\"used\":false}";
  }
  return out + "]}";
}

// A small reader of the one JSON object a command may carry: the
// attributes this server knows (booleans) are taken, the others skipped.
class ObjectReader {
 public:
  // Keeps a view and copies nothing, so the text must outlive the reader.
  explicit ObjectReader(std::string_view text) : s_(text) {}
  // After a successful read() this is the index just past the closing brace, counted from the
  // start of the reader's own text.
  std::size_t at() const { return at_; }
  // Reads "{...}" from the start; false when it is not a flat object of
  // strings, numbers, booleans or nested objects and lists.
  bool read(ShareRequest& r) {
    if (!take('{')) return false;
    // An empty object is valid and leaves the request's defaults in place.
    if (take('}')) return true;
    for (;;) {
      std::string key;
      if (!string(&key) || !take(':')) return false;
      space();
      const std::size_t start = at_;
      if (!value()) return false;
      // Blanks were skipped before `start` and value() stops at the end of its token, so the slice
      // can be compared exactly: {"json": true} gives "true".
      const std::string_view v = s_.substr(start, at_ - start);
      // A known attribute must be a bare boolean. A quoted "true" fails because its quotes are
      // part of the slice. If a key is repeated, the last value wins.
      if (key == "enable" || key == "json") {
        if (v != "true" && v != "false") return false;
        (key == "enable" ? r.enable : r.json) = v == "true";
      }
      if (take('}')) return true;
      // After a comma the loop demands another key, so {"json":true,} is refused.
      if (!take(',')) return false;
    }
  }

 private:
  void space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t')) ++at_;
  }
  // Skips blanks, then moves past `c` only on a match. A failed call leaves the next character in
  // place, so callers can try one character after another.
  bool take(char c) {
    space();
    if (at_ >= s_.size() || s_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool string(std::string* out) {
    if (!take('"')) return false;
    while (at_ < s_.size() && s_[at_] != '"') {
      // Stepping over the backslash keeps an escaped quote from ending the string. The character
      // after it is taken as it stands, and a backslash at the end of the text fails.
      if (s_[at_] == '\\' && ++at_ >= s_.size()) return false;
      if (out) *out += s_[at_];
      ++at_;
    }
    // The loop ends at the closing quote or at the end of the text. Only the quote gives true, and
    // the increment steps past it.
    return at_++ < s_.size();
  }
  bool value(int depth = 0) {
    space();
    // The depth limit bounds the recursion whatever a client sends: [[[[1]]]] reaches depth 4 and
    // passes, while one more pair of brackets around it puts the 1 at depth 5 and fails.
    if (at_ >= s_.size() || depth > 4) return false;
    const char c = s_[at_];
    if (c == '"') return string(nullptr);
    if (c == '{' || c == '[') {
      const char end = c == '{' ? '}' : ']';
      ++at_;
      if (take(end)) return true;
      for (;;) {
        // Members of an object need a key and a colon first; elements of a list go straight to the
        // value.
        if (c == '{' && (!string(nullptr) || !take(':'))) return false;
        if (!value(depth + 1)) return false;
        if (take(end)) return true;
        if (!take(',')) return false;
      }
    }
    // Numbers, booleans and null are taken as one run of characters without checking their
    // grammar. An empty run fails, so {"a":} is refused.
    const std::size_t start = at_;
    while (at_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[at_])) || s_[at_] == '-' ||
                               s_[at_] == '+' || s_[at_] == '.'))
      ++at_;
    return at_ > start;
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

// The command stays at its default, kError, so only the message needs setting.
ShareRequest refused(std::string message) {
  ShareRequest r;
  r.error = std::move(message);
  return r;
}

}  // namespace

std::string shareIsoTime(double unix_seconds) {
  // The upper limit is the last second of the year 9999, which keeps the year at four digits. NaN
  // and infinity must be turned away before the conversion to an integer.
  if (!std::isfinite(unix_seconds) || unix_seconds < 0 || unix_seconds > 253402300799.0) return "";
  // Rounding comes before the split so that it can carry into the seconds: 5.9996 becomes 6000 ms,
  // printed as 06.000. Splitting first would leave second 5 with 1000 milliseconds.
  const auto ms = static_cast<long long>(std::llround(unix_seconds * 1000.0));
  const std::time_t whole = static_cast<std::time_t>(ms / 1000);
  std::tm t{};
  gmtime_r(&whole, &t);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms % 1000));
  return text;
}

std::string shareVersionJson() {
  return "{\"class\":\"VERSION\",\"release\":\"" FIXDESK_VERSION "\",\"rev\":\"" FIXDESK_VERSION
         "\",\"proto_major\":3,\"proto_minor\":11}\n";
}

std::string shareDevicesJson(std::string_view device) {
  std::string out = "{\"class\":\"DEVICES\",\"devices\":[{\"class\":\"DEVICE\",\"path\":";
  quoted(out, device);
  return out + ",\"driver\":\"fixdesk\",\"flags\":1,\"native\":1,\"bps\":9600,\"parity\":\"O\","
               "\"stopbits\":1,\"cycle\":1.00}]}\n";
}

std::string shareWatchJson(bool enable, bool json) {
  return std::string("{\"class\":\"WATCH\",\"enable\":") + (enable ? "true" : "false") +
         ",\"json\":" + (json ? "true" : "false") +
         ",\"nmea\":false,\"raw\":0,\"scaled\":false,\"timing\":false,\"split24\":false,\"pps\":false}\n";
}

std::string shareTpvJson(const ShareView& view, std::string_view device) {
  return tpvObject(view, device) + "\n";
}

std::string shareSkyJson(const ShareView& view, std::string_view device) {
  return skyObject(view, device) + "\n";
}

std::string sharePollJson(const ShareView& view, std::string_view device, bool active) {
  std::string out = "{\"class\":\"POLL\"";
  if (view.has_time) out += ",\"time\":\"" + shareIsoTime(view.time) + "\"";
  // Both lists are present in either case; when the client is not active they are simply empty.
  out += active ? ",\"active\":1,\"tpv\":[" : ",\"active\":0,\"tpv\":[";
  if (active) out += tpvObject(view, device);
  out += "],\"sky\":[";
  if (active) out += skyObject(view, device);
  return out + "]}\n";
}

std::string shareErrorJson(std::string_view message) {
  std::string out = "{\"class\":\"ERROR\",\"message\":";
  quoted(out, message);
  return out + "}\n";
}

// Commands read before a refused one are kept: "?POLL;?FOO;?VERSION;" gives kPoll and then kError,
// and the last command is not looked at.
std::vector<ShareRequest> parseShareRequests(std::string_view line) {
  std::vector<ShareRequest> out;
  std::size_t at = 0;
  const auto skip = [&] {
    while (at < line.size() && (line[at] == ';' || line[at] == ' ' || line[at] == '\t' || line[at] == '\r'))
      ++at;
  };
  // A line of nothing but separators ends here with an empty result, which is not an error.
  skip();
  while (at < line.size() && out.size() < kShareRequestsPerLine) {
    if (line[at] != '?') {
      out.push_back(refused("Unrecognized request"));
      return out;
    }
    // Only capitals belong to the name, so "?poll;" has an empty name and is refused below.
    std::size_t end = ++at;
    while (end < line.size() && std::isupper(static_cast<unsigned char>(line[end]))) ++end;
    const std::string_view name = line.substr(at, end - at);
    ShareRequest r;
    if (name == "WATCH") {
      r.command = ShareCommand::kWatch;
    } else if (name == "POLL") {
      r.command = ShareCommand::kPoll;
    } else if (name == "DEVICES") {
      r.command = ShareCommand::kDevices;
    } else if (name == "VERSION") {
      r.command = ShareCommand::kVersion;
    } else {
      out.push_back(refused("Unrecognized request '" + std::string(name) + "'"));
      return out;
    }
    at = end;
    if (at < line.size() && line[at] == '=') {
      ObjectReader reader(line.substr(at + 1));
      // Only WATCH may carry an argument. A failed read may already have changed `r`, but that
      // request is dropped and a fresh refusal goes out instead.
      if (r.command != ShareCommand::kWatch || !reader.read(r)) {
        out.push_back(refused("Invalid " + std::string(name) + ": bad argument"));
        return out;
      }
      // The reader counts from after the '='. In "?WATCH={};" the '=' is at 6 and the object is 2
      // long, so `at` becomes 9, the semicolon.
      at += 1 + reader.at();
    } else if (at < line.size() && line[at] != ';') {
      out.push_back(refused("Unrecognized request '" + std::string(name) + "'"));
      return out;
    }
    out.push_back(std::move(r));
    skip();
  }
  return out;
}

bool parseServeAddress(std::string_view text, ServeAddress* out) {
  // Parsed into a local, so `*out` is untouched when the text is refused.
  ServeAddress a;
  // Without a colon the whole text is the port and the host keeps its loopback default. With one,
  // the host must be complete: ":2000" is refused.
  const std::size_t colon = text.rfind(':');
  std::string_view port = text;
  if (colon != std::string_view::npos) {
    const std::string_view host = text.substr(0, colon);
    port = text.substr(colon + 1);
    uint32_t value = 0;
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
      std::size_t start = i;
      uint32_t part = 0;
      while (i < host.size() && std::isdigit(static_cast<unsigned char>(host[i])) && i - start < 3)
        part = part * 10 + static_cast<uint32_t>(host[i++] - '0');
      // At most three digits were taken, so `part` cannot overflow. A fourth digit fails the test
      // for the dot, or the end test after the loop.
      if (i == start || part > 255) return false;
      value = value << 8 | part;
      ++parts;
      if (parts < 4 && (i >= host.size() || host[i++] != '.')) return false;
    }
    if (i != host.size()) return false;
    a.host = value;
  }
  // Five digits at most keep `number` below 100000, far from overflowing before the range test.
  if (port.empty() || port.size() > 5) return false;
  uint32_t number = 0;
  for (const char c : port) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    number = number * 10 + static_cast<uint32_t>(c - '0');
  }
  if (number < 1 || number > 65535) return false;
  a.port = static_cast<uint16_t>(number);
  *out = a;
  return true;
}
