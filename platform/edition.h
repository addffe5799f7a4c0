// The edition this translation unit is built for: 108 (fixdesk) or 106
// (fixdesk6). Set per build target; code branches on it with if constexpr
// or small per-edition tables.
#pragma once

#ifndef FIXDESK_EDITION
#error "FIXDESK_EDITION must be set by the build (108 or 106)"
#endif

namespace fd {
inline constexpr int kEdition = FIXDESK_EDITION;
inline constexpr bool kEdition106 = (kEdition == 106);
static_assert(kEdition == 108 || kEdition == 106, "unknown edition");
}  // namespace fd
