// Long work: the handler the engine calls while it runs a statement.
#include "platform/ado_internal.h"

#include <functional>

namespace ado {

namespace {

std::function<bool()>& progressHandler()
{
    static std::function<bool()> handler;
    return handler;
}

} // namespace

// The handler runs inside a statement of the engine: the events it handles
// must not reset or step statements of the connections.
bool insideProgress = false;

namespace {

int onProgress(void*)
{
    const std::function<bool()>& h = progressHandler();
    if (!h || insideProgress)
        return 0;
    insideProgress = true;
    const bool stop = h();
    insideProgress = false;
    return stop ? 1 : 0;
}

} // namespace

// Every connection hears the handler while one is set.
void installProgressHandler(sqlite3* db)
{
    sqlite3_progress_handler(db, 4096, onProgress, nullptr);
}

void SetProgressHandler(std::function<bool()> handler)
{
    progressHandler() = std::move(handler);
}

} // namespace ado
