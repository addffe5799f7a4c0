// Console reports: each fetches one kind of data through the service
// routines and prints it as a line or a few of plain text in the PC
// character set (the degree sign is the byte 0xF8), converted for the
// terminal by the console (platform/host/console.h).
//
// Every report has a form that writes to a given stream (`..._to`) and one
// that writes to standard output. Those that fetch data return the status
// of their data call (GPS_OK on success); on failure they print their
// unavailability line (the position report prints nothing). Edition 1.06
// has no raw measurement or ephemeris status report: those print nothing.
#pragma once

#include <cstdint>
#include <cstdio>

#include "sensor/convert.h"
#include "sensor/hooks.h"
#include "sensor/records.h"

// Text of a receiver status code ("DOING_FIXES" ...); "INVALID" above 12.
const char* gps_status_text(uint8_t code);
// Text of a receiver error flag bit 0..7 ("BATT_BACK_FAIL" ...).
const char* gps_flag_text(int bit);
// Text of a fix dimension code 0..7 ("0D", "2D", "3D"; else "INVALID").
const char* gps_dimension_text(uint8_t code);
// "Automatic" or "Manual" from a selection mode byte (bit 3; bit 4 in
// edition 1.06).
const char* gps_selection_mode_text(uint8_t mode);

// Latest position; `offset` null: UTC labels and times.
GpsStatus gps_print_position_to(std::FILE* out, const TimeOffset* offset);
GpsStatus gps_print_position(const TimeOffset* offset);
// The same line for a position at hand (its time of fix already moved by
// `offset`, which only names the time: null for UTC).
void gps_print_position_record_to(std::FILE* out, const PositionDisplayRecord& position,
                                  const TimeOffset* offset);

// The same with the time's label given: "UTC ", "Lcl ", or "GPS " for a
// sensor's GPS time that could not be told as UTC (no offset known yet).
void gps_print_position_labelled_to(std::FILE* out, const PositionDisplayRecord& position, const char* label);

// Latest course and speed; `memory` is the caller's course memory
// (gps_read_course_speed).
GpsStatus gps_print_course_speed_to(std::FILE* out, const TimeOffset* offset, CourseMemory* memory);
GpsStatus gps_print_course_speed(const TimeOffset* offset, CourseMemory* memory);
// The line for a course and speed at hand, with the time's label given.
void gps_print_course_speed_labelled_to(std::FILE* out, const CourseSpeedRecord& course, const char* label);

// Latest raw measurement of SV 1..31, one line each SV that has one.
void gps_print_raw_measurements_to(std::FILE* out);
void gps_print_raw_measurements();

// Entries of SVs 1..31 of the ephemeris table not yet reported; each is
// marked reported (-1) as it is printed.
void gps_print_ephemeris_status_to(std::FILE* out, EphemerisWatch* watch);
void gps_print_ephemeris_status(EphemerisWatch* watch);

// Latest satellite selection.
GpsStatus gps_print_selection_to(std::FILE* out);
GpsStatus gps_print_selection();

// Latest receiver health: the status, then one line per set error flag.
GpsStatus gps_print_status_to(std::FILE* out);
GpsStatus gps_print_status();

// GPS time asked from the sensor (blocks up to 36 ticks), as a UTC or, with
// an offset, local calendar date and time.
GpsStatus gps_print_time_to(std::FILE* out, const TimeOffset* offset);
GpsStatus gps_print_time(const TimeOffset* offset);
