// The errors the data engine raises.
#include "platform/ado_internal.h"

namespace ado {

// Code after a call to this is unreachable: prepare, bind and exec in Connection::Impl have no
// return after it.
[[noreturn]] void raiseEngine(sqlite3* db, int rc, const QString& action, const QString& path)
{
    // The raw result code goes to EngineReasonFor, which gives both the kind and the last line of
    // the message.
    const EngineReason r = EngineReasonFor(db, rc);
    throw Error(r.kind, action + CRLF + path + CRLF + r.text, path);
}

// The Error is returned, so the caller writes the throw and picks the kind.
Error openError(Kind kind, const QString& path, const QString& reason)
{
    return Error(kind, QStringLiteral("Impossibile aprire il file di dati") + CRLF + path + CRLF
                           + reason,
                 path);
}

Error closedRecordset()
{
    return Error(Kind::Other,
                 QStringLiteral("Operazione non consentita su un insieme di dati chiuso."));
}

Error noCurrentRow()
{
    return Error(Kind::Other,
                 QStringLiteral("Nessuna riga corrente: è stato raggiunto l'inizio o la fine "
                                "dei dati."));
}

Error readOnlyRecordset()
{
    return Error(Kind::ReadOnlyRecordset,
                 QStringLiteral("Impossibile modificare i dati: sono aperti in sola lettura."));
}

} // namespace ado
