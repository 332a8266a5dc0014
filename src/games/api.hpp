// The games page's list: every game of the catalogue with the state of its three settings and
// its graphics preset, and the primary display's refresh rates when there is one.
#pragma once

#include "games/discovery.hpp"
#include "games/presets.hpp"
#include "games/toggles.hpp"
#include "server/json.hpp"
#include "winapi/desktop.hpp"

namespace raz::games {

// The "/api/games" reply: {"games": [...all 17...], "display": {"hz", "maxHz"}}.
server::ordered_json gamesReply(Discovery& discovery, Toggles& toggles, Graphics& graphics,
                                winapi::DisplayDriver& display);

// The "/api/gfx?jogo=<id>" reply, nothing written: {"files": [{"path", "changes": [{"key",
// "from", "to"}]}], "applied": bool}, or {"ok": false, "error"} when the preview fails.
server::ordered_json gfxReply(Graphics& graphics, std::string_view id);

}  // namespace raz::games
