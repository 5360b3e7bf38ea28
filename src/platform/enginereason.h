#pragma once
// The one table of the engine's result codes: the kind of failure and the
// reason the user reads, one Italian sentence, for every code a user can
// meet. The engine's own words appear only for a violated constraint (its
// text, a trigger's message) and for a statement the engine refused.
#include "platform/error.h"

#include <QString>

struct sqlite3;

namespace platform {

struct EngineReason {
    Error::Kind kind;
    QString text;
};

// `db` (may be null) gives the engine's message and the system's error of
// the failed call that returned `rc`.
EngineReason EngineReasonFor(sqlite3* db, int rc);

} // namespace platform
