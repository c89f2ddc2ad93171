#pragma once
// Free local UDP ports and "host:port" endpoint texts for the netplay screens. A probe binds a
// throw-away socket and closes it at once: no traffic, and a port found free may be taken again
// before the caller uses it.

extern "C" {

// Starts the socket library once per process: 0 when started, else its error code.
int lng_net_startup();
// 1 when a UDP socket binds 0.0.0.0:port; 0 outside 1..65535 or when no socket can be made.
int launcher_udp_port_available(int port);
// The first port from `start` (7777 when outside 1..65535) that binds, trying `tries` ports (32
// when 0 or less) but none past 65535; -1 when none binds.
int launcher_udp_find_free_port(int start, int tries);
// "0.0.0.0:<port>" for the first free port of 7778..7809; -1 when none is free, the buffer is
// null or under 16 bytes, or the text does not fit.
int launcher_udp_prepare_guest_bind(char* buffer, int size);
// The port after the last ':' when in 1..65535, else 7777.
int launcher_endpoint_port(const char* text);
// Rewrites the buffer as host (before the last ':', at most 63 characters; "0.0.0.0" when empty),
// ':' and the port; -1 for a null buffer, a size under 4, a port outside 1..65535 or no room.
int launcher_endpoint_set_port(char* buffer, int size, int port);

}
