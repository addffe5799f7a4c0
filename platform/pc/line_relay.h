// The relay: every byte received from the sensor's line is copied to each
// TCP client of a listening socket, as it arrives. Clients only listen:
// what they send is never read, so nothing of it reaches the line. A
// client that cannot take a copy at once (slow, stuck or gone) is dropped,
// so none of them delays the line. The socket is served where the line's
// bytes are read: new clients are taken in with the next bytes.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int PC_RELAY_CLIENTS_MAX = 16;
inline constexpr const char* PC_RELAY_DEFAULT_ADDRESS = "127.0.0.1";

inline constexpr int16_t PC_RELAY_BAD_ADDRESS = -1;  // not "[ADDR:]PORT"
inline constexpr int16_t PC_RELAY_NO_SOCKET = -2;    // the system refused it

// Listens on `where`, "[ADDR:]PORT" (ADDR a numeric address, IPv6 in
// brackets; 127.0.0.1 when left out). Returns 0, or with the reason in
// `error` (`size` bytes) PC_RELAY_BAD_ADDRESS for a malformed address or
// port, PC_RELAY_NO_SOCKET when the socket could not be made, bound or
// listened on (the system's reason). A relay already open is closed first.
int16_t pc_relay_open(const char* where, char* error, size_t size);
// Closes the listening socket and every client.
void pc_relay_close();

namespace pcx {
// A line's received bytes, on whatever thread reads them.
void relay_received(const uint8_t* data, size_t n);
}  // namespace pcx
