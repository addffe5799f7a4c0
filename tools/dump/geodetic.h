// Earth-centred X/Y/Z (metres, WGS-84) as latitude, longitude and height
// above the ellipsoid, for the X/Y/Z position packet.
#pragma once

struct Geodetic {
  double latitude;   // degrees, north positive
  double longitude;  // degrees, east positive, -180 <= lon < 180
  double height;     // metres above the WGS-84 ellipsoid
};

// Fills `out`; returns false (out zero) for a point too near the centre of
// the earth or not finite, where no latitude is defined.
bool dump_xyz_to_geodetic(double x, double y, double z, Geodetic* out);
