#pragma once

// For the files built with xcb only.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace ks {

// The X server's atom for `name` (one round trip); XCB_ATOM_NONE when it does not answer.
inline xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace ks
